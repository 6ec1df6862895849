#pragma once
// Files of the kinds the editor refuses, one or more a kind, made by the
// tests: each is long enough to hold the fields of a save state with no
// header, so that only its bytes, or for a battery save its name, can tell it
// apart. The library, the command line, a drop and the Load dialog are all
// run over the same table.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace fixture {

struct ForeignFile {
    QByteArray row;  // the test row's name
    QString name;    // the file's name
    QByteArray bytes;
    QString problem;  // what the refusal says after "Could not load "...": "
};

QList<ForeignFile> foreignFiles();

// A SNES game image of `size` bytes of seeded code, its internal header at
// `headerAt` with the map mode given, and the checksum and its complement
// of the whole image, as a copier or an assembler writes them.
QByteArray gameImage(qint64 size, qint64 headerAt, quint8 mapMode, quint32 seed);

} // namespace fixture
