/*
 * Finds where WRAM starts inside a Snes9x snapshot without reading it. findSnes9xWram checks the
 * fixed header, then goes from block header to block header, using each length to skip the data,
 * until it meets the RAM block. An empty string means success; any other result describes the
 * problem, and wram then keeps the caller's value.
 */
#include "savestate/snes9x_snapshot.h"

#include "savestate/field_map.h"

namespace savestate {

namespace {

constexpr int kHeaderLength = 14;  // "#!s9xsnp:0012\n"
constexpr int kBlockHeaderLength = 11;
// Snes9x 1.62 writes version 12 and reads every older one; RAM kept its layout throughout.
constexpr int kNewestVersion = 12;

QString problem(const QString &what) { return QStringLiteral("it is a Snes9x save state, but %1").arg(what); }

// Strict decimal: a sign, blank or letter fails, leaving in value only the digits read before it.
// "0012" gives 12, and the callers' six digits at most cannot overflow.
bool digits(const char *text, int count, qint64 &value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

bool startsSnes9xSnapshot(const QByteArray &head)
{
    return head.startsWith(kSnes9xMagic);
}

QString findSnes9xWram(const ByteSource &state, qint64 &wram)
{
    const qint64 end = state.size();
    char header[kHeaderLength];
    if (QString error = readHeader(state, 0, header, kHeaderLength, problem); !error.isEmpty())
        return error;
    qint64 version = 0;
    if (header[8] != ':' || !digits(header + 9, 4, version) || header[13] != '\n')
        return problem(QStringLiteral("its header is damaged"));
    if (version < 1 || version > kNewestVersion)
        return problem(QStringLiteral("of version %1, which this editor does not know (it knows 1 to %2)")
                           .arg(version).arg(kNewestVersion));

    for (qint64 at = kHeaderLength; at < end;) {
        char block[kBlockHeaderLength];
        if (QString error = readHeader(state, at, block, kBlockHeaderLength, problem); !error.isEmpty())
            return error;
        const QByteArray name(block, 3);
        qint64 length = 0;
        bool named = block[3] == ':' && block[10] == ':';
        for (char c : name)
            named = named && c > ' ' && c < 127;
        // Snes9x writes a length past six digits as "NAM:--" and four big-endian bytes.
        if (named && block[4] == '-' && block[5] == '-')
            length = qint64(quint8(block[6])) << 24 | quint8(block[7]) << 16 | quint8(block[8]) << 8 | quint8(block[9]);
        else if (!named || !digits(block + 4, 6, length))
            return problem(QStringLiteral("the header of a block at byte %1 is damaged").arg(grouped(at)));
        const qint64 data = at + kBlockHeaderLength;
        // Checked before the jump below, so the walk never passes the end.
        if (length > end - data)
            return problem(QStringLiteral("its block \"%1\" of %2 bytes runs past the end of the state")
                               .arg(QString::fromLatin1(name), grouped(length)));
        if (name == "RAM") {
            if (length != kWramSize)
                return problem(QStringLiteral("its RAM block is %1 bytes long, not %2").arg(grouped(length), grouped(kWramSize)));
            wram = data;
            return {};
        }
        // A 13-byte block at 14 has its data at 25 and the next header at 38. Even an empty block
        // moves on by its 11-byte header, so the loop ends.
        at = data + length;
    }
    return problem(QStringLiteral("it holds no RAM block"));
}

} // namespace savestate
