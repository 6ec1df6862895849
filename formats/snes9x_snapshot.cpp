#include "formats/snes9x_snapshot.h"

namespace formats {

namespace {

constexpr char kMagic[] = "#!s9xsnp";
constexpr int kHeaderLength = 14;  // "#!s9xsnp:0014\n"
constexpr int kBlockHeaderLength = 11;
// RetroArch's Snes9x core writes version 14, standalone Snes9x 1.63 version
// 12, and each reads every older one; RAM kept its name and size throughout.
// A newer version is taken where its own block list shows a RAM block of
// WRAM's size, and refused otherwise.
constexpr int kNewestKnown = 14;
// The input of the movie being recorded or played (16 bytes a frame as the
// Linux programs record it), the block standalone Snes9x writes last.
constexpr char kMovieBlock[] = "MID";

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

qint64 be32(const char *bytes)
{
    return qint64(quint8(bytes[0])) << 24 | quint8(bytes[1]) << 16 | quint8(bytes[2]) << 8 | quint8(bytes[3]);
}

bool startsSnes9xSnapshot(const QByteArray &head, qint64)
{
    return head.startsWith(kMagic);
}

// A block's header at `at`: its name and the length of the data after it.
// A problem says what is wrong without naming the format, unless
// `unreadable`: the source's own words.
QString readBlock(const ByteSource &state, qint64 at, QByteArray &name, qint64 &length, bool &unreadable)
{
    char block[kBlockHeaderLength];
    if (state.size() - at < kBlockHeaderLength)
        return QStringLiteral("it ends within the header of a block, at byte %1").arg(grouped(at));
    if (QString error = state.read(at, block, kBlockHeaderLength); !error.isEmpty()) {
        unreadable = true;
        return error;
    }
    name = QByteArray(block, 3);
    bool named = block[3] == ':' && block[10] == ':';
    for (char c : name)
        named = named && c > ' ' && c < 127;
    if (named && block[4] == '-' && block[5] == '-')
        length = be32(block + 6);
    else if (!named || !digits(block + 4, 6, length))
        return QStringLiteral("the header of a block at byte %1 is damaged").arg(grouped(at));
    return {};
}

// The blocks after the header, walked by name to "RAM".
Located walkToRam(const ByteSource &state, bool &unreadable)
{
    const qint64 end = state.size();
    for (qint64 at = kHeaderLength; at < end;) {
        QByteArray name;
        qint64 length = 0;
        if (QString problem = readBlock(state, at, name, length, unreadable); !problem.isEmpty())
            return Located::refused(problem);
        const qint64 data = at + kBlockHeaderLength;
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

DeclaredLength snes9xLengthWithMovie(const QByteArray &head)
{
    if (!head.startsWith(kMagic))
        return {};
    const MemorySource state(head);
    bool unreadable = false;
    qint64 movieLength = -1;  // what the "MOV" block before says of the movie's length
    for (qint64 at = kHeaderLength; at < state.size();) {
        QByteArray name;
        qint64 length = 0;
        if (!readBlock(state, at, name, length, unreadable).isEmpty())
            return {};
        const qint64 data = at + kBlockHeaderLength;
        if (length > state.size() - data) {
            // Only the movie grows without bound: Snes9x writes its length
            // in "MOV", big-endian, then the movie itself, last.
            if (name != kMovieBlock || length != movieLength)
                return {};
            const qint64 whole = data + length;
            if (whole > kMaxDeclaredUnpackedSize) {
                return {0, problem(QStringLiteral("with the movie it holds it unpacks to %1 bytes, more than the %2 MiB this editor takes")
                                       .arg(grouped(whole)).arg(kMaxDeclaredUnpackedSize >> 20))};
            }
            return {whole, {}};
        }
        movieLength = name == "MOV" && length == 4 ? be32(head.constData() + data) : -1;
        at = data + length;
    }
    return {};
}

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
