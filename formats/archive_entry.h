#pragma once
// One save state of a file that holds several (standalone bsnes's archive of
// states): how the archive names it, how the emulator names it to its user,
// when it was saved, and what tells, when the archive is read again, that it
// still holds this very state.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace formats {

struct ArchiveEntry {
    QString path;      // in the archive: "Quick/Slot 1.bst"
    QString name;      // as the emulator names it: "Quick slot 1", "Undo", a managed state's own name
    QDateTime saved;   // local time, to two seconds, as the archive keeps it; invalid where it keeps none
    quint32 stamp = 0; // the archive's own date and time
    quint32 crc32 = 0;
    qint64 size = 0;

    // The same state: saved again, it would have another time or other bytes.
    bool sameState(const ArchiveEntry &other) const
    {
        return path == other.path && stamp == other.stamp && crc32 == other.crc32 && size == other.size;
    }
};

} // namespace formats
