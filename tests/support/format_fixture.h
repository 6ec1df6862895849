#pragma once
// Save states of every format this editor knows, built by the tests from a
// WRAM image and seeded bytes, in the layouts the emulators write: the same
// WRAM always gives the same file, so a save's result can be built and
// compared byte for byte.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fixture {

// A bsnes v115 state of a plain cartridge without cartridge RAM, as the core writes it.
inline constexpr qint64 kBsnesStateSize = 282231;

struct StateImage {
    QByteArray file;
    QByteArray content;       // unpacked: what holds WRAM (the file itself when uncompressed)
    qint64 wramInContent = 0;
    bool gzip = false;
    bool rzip = false;
};

// Every kind buildState() knows, one per container and nesting.
QStringList stateKinds();
StateImage buildState(const QString &kind, const QByteArray &wram);
// A file name for a state of the kind: its words joined by dashes, ".state".
QString stateFileName(const QString &kind);
// A WRAM image of seeded bytes whose boxed fields hold values a save accepts.
QByteArray validWram(quint32 seed);

// Pieces, for files that are built wrong on purpose.
QByteArray snes9xSnapshot(const QByteArray &wram, qint64 ramAt = 68503, const QByteArray &version = "0012");
QByteArray bsnesBlob(const QByteArray &wram, const char *profile, qint64 cartridgeRam);
QByteArray bsnesState(const QByteArray &wram, qint64 cartridgeRam, const QByteArray &version = "115.1");
QByteArray snes9x2005State(const QByteArray &wram, bool plus = false);
QByteArray zsnesState(const QByteArray &wram, bool header);
QByteArray rastate(const QByteArray &core, bool replay = false);
QByteArray rastateBlock(const QByteArray &name, const QByteArray &data);
QByteArray rzip(const QByteArray &content, quint32 chunkSize = 131072);
QByteArray gzip(const QByteArray &content);
QByteArray le32Bytes(quint32 value);

// The unpacked content of an RZIP or gzip file, for checks; empty where it is damaged.
QByteArray unpackRzip(const QByteArray &file);
QByteArray unpackGzip(const QByteArray &file);
// The compressed chunks of an RZIP file, each with its length field.
QList<QByteArray> rzipChunks(const QByteArray &file);

} // namespace fixture
