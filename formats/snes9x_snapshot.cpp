/*
 * Recognises a snapshot by its opening bytes, then finds the offset of its work RAM. The fixed
 * header is checked first, then a walk hops from block to block, reading only their headers, until
 * the RAM block turns up. The version is weighed after the walk, so a newer file passes if its
 * blocks hold up. Refusals from the walk get the format's name added afterwards, except errors of
 * the source itself.
 */
#include "formats/snes9x_snapshot.h"

namespace formats {

namespace {

constexpr char kMagic[] = "#!s9xsnp";
constexpr int kHeaderLength = 14;  // "#!s9xsnp:0014\n"
constexpr int kBlockHeaderLength = 11;
// Snes9x 1.63 (RetroArch's core) writes version 14 and reads every older one;
// RAM kept its name and size throughout. A newer version is taken where its
// own block list shows a RAM block of WRAM's size, and refused otherwise.
constexpr int kNewestKnown = 14;

QString problem(const QString &what) { return QStringLiteral("it is a Snes9x save state, but %1").arg(what); }

// Strict: a sign, blank or letter fails the whole text and leaves a partial number in value. The
// callers ask for four or six digits, so the result stays at or below 999,999.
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

bool startsSnes9xSnapshot(const QByteArray &head, qint64)
{
    return head.startsWith(kMagic);
}

// The blocks after the header, walked by name to "RAM". A problem says what
// is wrong without naming the format, unless `unreadable`: the source's own words.
Located walkToRam(const ByteSource &state, bool &unreadable)
{
    const qint64 end = state.size();
    for (qint64 at = kHeaderLength; at < end;) {
        char block[kBlockHeaderLength];
        if (end - at < kBlockHeaderLength)
            return Located::refused(QStringLiteral("it ends within the header of a block, at byte %1").arg(grouped(at)));
        if (QString error = state.read(at, block, kBlockHeaderLength); !error.isEmpty()) {
            unreadable = true;
            return Located::refused(error);
        }
        const QByteArray name(block, 3);
        qint64 length = 0;
        bool named = block[3] == ':' && block[10] == ':';
        for (char c : name)
            named = named && c > ' ' && c < 127;
        // Two dashes mark a binary length in the four bytes after them: 00 0F 42 40 gives
        // 1,000,000. Widening the top byte before its shift keeps lengths from 80 00 00 00 upwards
        // positive.
        if (named && block[4] == '-' && block[5] == '-')
            length = qint64(quint8(block[6])) << 24 | quint8(block[7]) << 16 | quint8(block[8]) << 8 | quint8(block[9]);
        else if (!named || !digits(block + 4, 6, length))
            return Located::refused(QStringLiteral("the header of a block at byte %1 is damaged").arg(grouped(at)));
        const qint64 data = at + kBlockHeaderLength;
        // Keeps the next position at or before the end. As a length is never negative, each turn
        // also moves on by at least 11 bytes, even past an empty block, so the walk ends.
        if (length > end - data)
            return Located::refused(QStringLiteral("its block \"%1\" of %2 bytes runs past the end of the state")
                                        .arg(QString::fromLatin1(name), grouped(length)));
        if (name == "RAM") {
            if (length != kWramSize)
                return Located::refused(QStringLiteral("its RAM block is %1 bytes long, not %2")
                                            .arg(grouped(length), grouped(kWramSize)));
            return Located::at(data);
        }
        at = data + length;
    }
    return Located::refused(QStringLiteral("it holds no RAM block"));
}

} // namespace

const CoreFormat kSnes9xSnapshot{"Snes9x", startsSnes9xSnapshot, findSnes9xWram};

Located findSnes9xWram(const ByteSource &state)
{
    char header[kHeaderLength];
    if (QString error = readHeader(state, 0, header, kHeaderLength, problem); !error.isEmpty())
        return Located::refused(error);
    qint64 version = 0;
    if (header[8] != ':' || !digits(header + 9, 4, version) || header[13] != '\n')
        return Located::refused(problem(QStringLiteral("its header is damaged")));
    if (version < 1)
        return Located::refused(problem(QStringLiteral("of version 0, which no Snes9x writes")));
    bool unreadable = false;
    const Located found = walkToRam(state, unreadable);
    // A RAM block that was found counts whatever the version says; only a failed walk goes on to
    // be worded by version.
    if (found.ok() || unreadable)
        return found;
    if (version > kNewestKnown) {
        return Located::refused(problem(QStringLiteral("of version %1, newer than those this editor knows (1 to %2), and %3")
                                            .arg(version).arg(kNewestKnown).arg(found.problem)));
    }
    return Located::refused(problem(found.problem));
}

} // namespace formats
