#pragma once
// What libmagic, the `file` command's library, says a file's first bytes
// are: the one place that calls it. Its database is the copy the program
// ships (magic.mgc beside the program, or in the share folder of its
// installation), read once, so that the verdict never depends on what the
// user's system has.

#include <QByteArray>
#include <QString>

namespace formats {

// How many first bytes libmagic is given: the database's marks lie within
// them, the farthest common ones an ISO 9660 or UDF disc's at 32 KiB and
// 38 KiB.
inline constexpr int kMagicHeadLength = 65536;

struct MagicVerdict {
    enum class Kind {
        Data,    // "data", or nothing better: bytes of no kind libmagic knows
        Text,    // text in an encoding libmagic tells
        Named,   // `words`: libmagic's description
        Failed,  // `words`: why libmagic could not tell
    };
    Kind kind = Kind::Data;
    QString words;
};

// libmagic's verdict on a file's first kMagicHeadLength bytes (fewer where it is shorter).
[[nodiscard]] MagicVerdict askMagic(const QByteArray &head);

} // namespace formats
