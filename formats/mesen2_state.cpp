/*
 * Checks a Mesen2 save state, finds the console's work RAM in it, and unpacks and repacks states
 * whose fields are compressed. walkHeader serves both ways in: it steps over everything up to the
 * flag before the fields. findMesen2Wram takes only flag 0 and walks the field list; Mesen2File
 * turns a file with flag 1 into that same uncompressed form, so one walk does for both. The offset
 * found counts from the start of that form, which is what rewritten expects. Problems travel as
 * texts, empty meaning success, and must be tested before any other result is used.
 */
#include "formats/mesen2_state.h"

#include "formats/zlib_codec.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace formats {

namespace {

constexpr int kStartLength = 11;  // "MSS", the emulator's version, the format version
constexpr quint32 kFirstMesen2 = 0x00020000;  // 2.0.0; older Mesens wrote other states
constexpr int kSha1Length = 40;  // format 3 only: the ROM's SHA-1 as text
constexpr quint32 kSnes = 0;
constexpr int kScreenshotHeaderLength = 20;
constexpr qint64 kMaxScreenshot = 2 * 1024 * 1024;  // Mesen2 takes no larger one
constexpr int kSizesLength = 8;
constexpr qint64 kMaxFields = 10 * 1024 * 1024;  // Mesen2 refuses either size from here on
constexpr int kMesen2Level = 1;
constexpr char kWorkRam[] = "memoryManager.workRam";
constexpr int kShownKeyLength = 60;

// What Mesen2 runs besides the SNES, by console type.
constexpr const char *kOtherConsoles[] = {
    nullptr, "a Game Boy game", "an NES game", "a PC Engine game", "a Master System game", "a Game Boy Advance game",
    "a WonderSwan game",
};

QString stateProblem(const QString &what) { return QStringLiteral("it is a Mesen2 save state, but %1").arg(what); }

// One byte each for the last two parts, the rest for the first: 0x00020101 gives 2.1.1.
QString shownVersion(quint32 version)
{
    return QStringLiteral("%1.%2.%3").arg(version >> 16).arg((version >> 8) & 0xFF).arg(version & 0xFF);
}

// Keys are printable ASCII, as the walk checked; a long one is shown cut.
QString shownKey(const char *key, qint64 length)
{
    const QString shown = QString::fromLatin1(key, int(std::min<qint64>(length, kShownKeyLength)));
    return length > kShownKeyLength ? shown + QStringLiteral("...") : shown;
}

// The 32-bit number at `at`, or that the state ends within `what`.
QString readNumber(const ByteSource &state, qint64 at, quint32 &value, const char *what)
{
    // Subtracting keeps the test free of overflow, and exactly four bytes left are still enough.
    if (state.size() - at < 4)
        return stateProblem(QStringLiteral("it ends within %1").arg(QLatin1String(what)));
    char bytes[4];
    if (QString error = state.read(at, bytes, 4); !error.isEmpty())
        return error;
    value = le32(bytes);
    return {};
}

// Where the fields' flag lies, past the header, the screenshot and the ROM's name.
struct Header {
    // Offset of the flag byte itself; the fields, or their two sizes, start one byte further on.
    qint64 flagAt = 0;
    quint8 flag = 0;
    QString problem;
};

// The flag of 0 given here also means stored fields, so callers have to look at the problem before
// the flag.
Header refusedHeader(const QString &problem) { return {0, 0, problem}; }

// Moves `at` from part to part and checks each length against the bytes left before adding it, so
// `at` never passes the end. The screenshot's and the ROM name's own bytes are skipped unread.
Header walkHeader(const ByteSource &state)
{
    char start[kStartLength];
    if (QString error = readHeader(state, 0, start, kStartLength, stateProblem); !error.isEmpty())
        return refusedHeader(error);
    // Past this test the version is below 2^24 and the format below 256, as startsMesen2 wants
    // their upper bytes zero. The raw-data array only borrows `start`, without a copy.
    if (!startsMesen2(QByteArray::fromRawData(start, kStartLength)))
        return refusedHeader(stateProblem(QStringLiteral("its header is damaged")));
    const quint32 version = le32(start + 3);
    if (version < kFirstMesen2) {
        return refusedHeader(QStringLiteral("it is a save state of Mesen %1, older than Mesen2, which this editor cannot edit")
                                 .arg(shownVersion(version)));
    }
    const quint32 format = le32(start + 7);
    if (format != 3 && format != 4)
        return refusedHeader(stateProblem(QStringLiteral("of format version %1, which this editor does not know (it knows 3 and 4)").arg(format)));
    // The console type lies at byte 11 in format 4, and at 11 + 40 = 51 in format 3.
    qint64 at = kStartLength + (format == 3 ? kSha1Length : 0);
    quint32 console = 0;
    if (QString error = readNumber(state, at, console, "its header"); !error.isEmpty())
        return refusedHeader(error);
    // The SNES entry, 0, is null and falls through; types past the table are caught by the next
    // test, which can only show their number.
    if (console < std::size(kOtherConsoles) && kOtherConsoles[console])
        return refusedHeader(QStringLiteral("it is a Mesen2 save state of %1").arg(QLatin1String(kOtherConsoles[console])));
    if (console != kSnes)
        return refusedHeader(stateProblem(QStringLiteral("of console type %1, which this editor does not know (it knows 0, the SNES)").arg(console)));
    at += 4;

    if (state.size() - at < kScreenshotHeaderLength)
        return refusedHeader(stateProblem(QStringLiteral("it ends within its screenshot's header")));
    char shot[kScreenshotHeaderLength];
    if (QString error = state.read(at, shot, kScreenshotHeaderLength); !error.isEmpty())
        return refusedHeader(error);
    // The fifth number of the screenshot's header; the four before it do not matter for finding
    // the fields.
    const qint64 shotLength = le32(shot + 16);
    if (shotLength > kMaxScreenshot) {
        return refusedHeader(stateProblem(QStringLiteral("its screenshot's compressed size of %1 bytes is more than the 2 MiB Mesen2 takes; "
                                                    "it is damaged").arg(grouped(shotLength))));
    }
    at += kScreenshotHeaderLength;
    // A screenshot that ends exactly at the end of the file passes here and is refused at the ROM
    // name's length instead.
    if (shotLength > state.size() - at) {
        return refusedHeader(stateProblem(QStringLiteral("its screenshot of %1 compressed bytes runs past the end of the file; "
                                                    "it is cut short or damaged").arg(grouped(shotLength))));
    }
    at += shotLength;

    quint32 nameLength = 0;
    if (QString error = readNumber(state, at, nameLength, "its ROM name"); !error.isEmpty())
        return refusedHeader(error);
    at += 4;
    if (nameLength > state.size() - at) {
        return refusedHeader(stateProblem(QStringLiteral("its ROM name of %1 bytes runs past the end of the file; it is cut short or damaged")
                                         .arg(grouped(nameLength))));
    }
    at += nameLength;

    // Each step before left `at` no further than the end, so equality is the one case with no flag
    // byte to read.
    if (at == state.size())
        return refusedHeader(stateProblem(QStringLiteral("it ends before its fields")));
    char flag = 0;
    if (QString error = state.read(at, &flag, 1); !error.isEmpty())
        return refusedHeader(error);
    if (flag != 0 && flag != 1) {
        return refusedHeader(stateProblem(QStringLiteral("the flag before its fields is %1, neither 0 (stored) nor 1 (compressed); it is damaged")
                                         .arg(int(quint8(flag)))));
    }
    return {at, quint8(flag), {}};
}

// Every field of the list, walked by its own sizes to the end: where the
// work RAM field's bytes start in it, or what is wrong with the list.
Located walkFields(const QByteArray &fields)
{
    const char *data = fields.constData();
    const qint64 end = fields.size();
    // -1 stands for not found, since 0 could not be told from a real offset.
    qint64 found = -1;
    for (qint64 at = 0; at < end;) {
        qint64 keyEnd = at;
        // Ends at the key's zero byte, or at the end of the list if there is none; the size test
        // below then refuses the list, as the bytes left come to -1.
        for (; keyEnd < end && data[keyEnd] != 0; ++keyEnd) {
            // As Mesen2 reads a key: no blank, control or non-ASCII byte.
            if (quint8(data[keyEnd]) <= ' ' || quint8(data[keyEnd]) >= 127) {
                return Located::refused(stateProblem(QStringLiteral("the name of its field at byte %1 of the field list is damaged")
                                                    .arg(grouped(at))));
            }
        }
        if (keyEnd == at)
            return Located::refused(stateProblem(QStringLiteral("its field at byte %1 of the field list has no name; it is damaged").arg(grouped(at))));
        if (end - keyEnd - 1 < 4) {
            return Located::refused(stateProblem(QStringLiteral("its field list ends within the field at byte %1; it is cut short or damaged")
                                                .arg(grouped(at))));
        }
        // Held in 64 bits, so that a damaged size near 4 GiB stays positive and the sums below
        // cannot overflow.
        const qint64 length = le32(data + keyEnd + 1);
        const qint64 value = keyEnd + 1 + 4;
        const QString key = shownKey(data + at, keyEnd - at);
        if (length > end - value) {
            return Located::refused(stateProblem(QStringLiteral("its field \"%1\" of %2 bytes runs past the end of the field list; "
                                                           "it is cut short or damaged").arg(key, grouped(length))));
        }
        // Compares the whole key, not the cut one made for messages.
        if (QLatin1String(data + at, int(keyEnd - at)) == QLatin1String(kWorkRam)) {
            // The walk goes on after a match so that a second work RAM field, or damage further
            // down the list, is still noticed: a patch to one of two copies might not be the one
            // loaded.
            if (found >= 0)
                return Located::refused(stateProblem(QStringLiteral("it holds the field \"%1\" twice; it is damaged").arg(key)));
            if (length != kWramSize) {
                return Located::refused(stateProblem(QStringLiteral("its field \"%1\" is %2 bytes long, not %3")
                                                    .arg(key, grouped(length), grouped(kWramSize))));
            }
            found = value;
        }
        // For the work RAM field at byte 0, the 21-letter key ends at 21, its size lies at 22, its
        // value at 26, and the next field starts at 26 + 131,072 = 131,098.
        at = value + length;
    }
    if (found < 0)
        return Located::refused(stateProblem(QStringLiteral("it holds no field \"%1\"").arg(QLatin1String(kWorkRam))));
    return Located::at(found);
}

// Lowest byte first whatever the machine's own order: 131,072 (0x00020000) is appended as 00 00 02
// 00.
void appendLe32(QByteArray &bytes, quint32 value)
{
    for (int b = 0; b < 4; ++b)
        bytes.append(char((value >> (8 * b)) & 0xFF));
}

// The size is left unused because the header tells enough. The flag is not looked at, so a
// compressed state matches too and is turned down later by findMesen2Wram.
bool startsState(const QByteArray &head, qint64) { return startsMesen2(head); }

} // namespace

// "MSS", a version below 2^24 and a small format version: seven bytes that random data hardly starts with.
bool startsMesen2(const QByteArray &head)
{
    // The length test has to come first, as it guards the indexing. Byte 6 is the version's top
    // byte; bytes 8 to 10 are the upper three of the format version.
    return head.size() >= kStartLength && head.startsWith("MSS") && head[6] == 0 && head[8] == 0 && head[9] == 0
           && head[10] == 0;
}

const CoreFormat kMesen2State{"Mesen2", startsState, findMesen2Wram};

Located findMesen2Wram(const ByteSource &state)
{
    const Header header = walkHeader(state);
    if (!header.problem.isEmpty())
        return Located::refused(header.problem);
    // Mesen2File clears this flag in the content it builds; a compressed file handed over directly
    // stops here.
    if (header.flag != 0)
        return Located::refused(stateProblem(QStringLiteral("its fields are compressed, and were not unpacked")));
    const qint64 fieldsAt = header.flagAt + 1;
    const qint64 length = state.size() - fieldsAt;
    // Tested before the buffer is made: it bounds the memory taken and keeps the cast to int
    // within range.
    if (length >= kMaxFields) {
        return Located::refused(stateProblem(QStringLiteral("its fields take %1 bytes, 10 MiB or more, which no Mesen2 state holds; "
                                                       "it is damaged or no save state").arg(grouped(length))));
    }
    QByteArray fields(int(length), Qt::Uninitialized);
    if (QString error = state.read(fieldsAt, fields.data(), length); !error.isEmpty())
        return Located::refused(error);
    // walkFields counts from the first field; the shift makes the offset count from the start of
    // the state, and passes a refusal on unchanged.
    return walkFields(fields).shifted(fieldsAt);
}

// Ends in one of three ways: a problem, stored() with empty content, or content ready for
// findMesen2Wram. content_ is filled only after every check has passed.
Mesen2File::Mesen2File(QByteArray bytes)
    : file_(std::move(bytes))
{
    const Header header = walkHeader(MemorySource(file_));
    if (!header.problem.isEmpty()) {
        problem_ = header.problem;
        return;
    }
    fieldsAt_ = header.flagAt + 1;
    if (header.flag == 0) {
        stored_ = true;
        return;
    }
    if (file_.size() - fieldsAt_ < kSizesLength) {
        problem_ = stateProblem(QStringLiteral("it ends within the sizes of its fields"));
        return;
    }
    // The unpacked size comes first, then the packed one; rewritten has to append them in the same
    // order.
    const qint64 unpacked = le32(file_.constData() + fieldsAt_);
    const qint64 packed = le32(file_.constData() + fieldsAt_ + 4);
    if (unpacked >= kMaxFields || packed >= kMaxFields) {
        problem_ = stateProblem(QStringLiteral("its fields are %1 bytes unpacked and %2 packed, and Mesen2 refuses either from 10 MiB on; "
                                          "it is damaged").arg(grouped(unpacked), grouped(packed)));
        return;
    }
    const qint64 streamAt = fieldsAt_ + kSizesLength;
    const qint64 left = file_.size() - streamAt;
    if (packed > left) {
        problem_ = stateProblem(QStringLiteral("its %1 bytes of compressed fields run past the end of the file; it is cut short")
                               .arg(grouped(packed)));
        return;
    }
    // The stream has to end with the file. Extra bytes are refused, since rewritten ends the file
    // with its new stream and would drop them.
    if (packed < left) {
        problem_ = stateProblem(QStringLiteral("%1 bytes follow its compressed fields").arg(grouped(left - packed)));
        return;
    }
    QByteArray fields;
    qint64 consumed = 0;
    // The size the header gives is also the limit for unpacking, so a damaged stream cannot grow
    // past it.
    const Inflated result = inflateStream(file_.constData() + streamAt, packed, kZlibStream, unpacked, fields, consumed);
    if (result == Inflated::TooLarge) {
        problem_ = stateProblem(QStringLiteral("its fields unpack to more than the %1 bytes its header says; it is damaged").arg(grouped(unpacked)));
        return;
    }
    // A stream may unpack without error and still be short, or end before its packed size; all
    // three must agree.
    if (result != Inflated::Whole || fields.size() != unpacked || consumed != packed) {
        problem_ = stateProblem(QStringLiteral("its compressed fields are damaged or cut short"));
        return;
    }
    QByteArray content = file_.left(int(fieldsAt_));
    // The flag is the byte just before the fields. Only this copy changes: file_ keeps its 1,
    // which rewritten copies into the new file.
    content[int(fieldsAt_ - 1)] = 0;
    content_ = MemorySource(content + fields);
}

// `offset` counts in content(), header included, as findMesen2Wram gives it. The range is only
// asserted, so the caller must keep to it. `file` is written only once nothing can fail any more.
QString Mesen2File::rewritten(qint64 offset, const QByteArray &bytes, QByteArray &file) const
{
    Q_ASSERT(problem_.isEmpty() && !stored_ && offset >= fieldsAt_ && offset + bytes.size() <= content_.size());
    QByteArray fields = content_.bytes().mid(int(fieldsAt_));
    // Replaces as many bytes as it puts in, so the field sizes inside the list stay true.
    fields.replace(int(offset - fieldsAt_), int(bytes.size()), bytes);
    const QByteArray packed = deflateStream(fields, kZlibStream, kMesen2Level);
    // Even empty input deflates to a few bytes, so an empty result can only mean failure.
    if (packed.isEmpty())
        return QStringLiteral("the changed data could not be compressed");
    // Only fields that pack hardly at all could reach it, and Mesen2 would refuse the file.
    if (packed.size() >= kMaxFields)
        return stateProblem(QStringLiteral("its fields would take %1 bytes packed anew, more than Mesen2 reads").arg(grouped(packed.size())));
    // Everything up to and including the flag, taken from the file as it was read.
    file = file_.left(int(fieldsAt_));
    appendLe32(file, quint32(fields.size()));
    appendLe32(file, quint32(packed.size()));
    file += packed;
    return {};
}

} // namespace formats
