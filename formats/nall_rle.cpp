/*
 * Converts between plain bytes and a run-length stream of one- or two-byte words behind an
 * eight-byte length. Unpacking checks each count against the room left in input and output before
 * it copies. Packing looks ahead for runs and gathers the words between them as literals, written
 * out before the next run. Both directions take the shortest run from the same function, so a
 * control byte means the same count in each.
 */
#include "formats/nall_rle.h"

#include "formats/byte_source.h"

#include <algorithm>
#include <cstring>

namespace formats {

namespace {

constexpr int kLengthBytes = 8;
constexpr int kLiteralsAtMost = 128;

int shortestRun(int wordSize) { return 4 / wordSize; }

} // namespace

RleUnpacked rleUnpack(const char *in, qint64 length, int wordSize, qint64 limit, QByteArray &out, qint64 &consumed)
{
    Q_ASSERT(wordSize == 1 || wordSize == 2);
    out.clear();
    consumed = 0;
    if (length < kLengthBytes)
        return RleUnpacked::Damaged;
    const quint64 said = le64(in);
    // Compared unsigned, before the cast: a length of 2^63 or more would turn negative and pass
    // the limit.
    if (said > quint64(limit))
        return RleUnpacked::TooLarge;
    const qint64 size = qint64(said);
    // Rounded up: 5 bytes in two-byte words take 3 words, unpacked to 6 bytes and cut to 5 at the
    // end.
    const qint64 words = (size + wordSize - 1) / wordSize;
    const int shortest = shortestRun(wordSize);
    out.resize(int(words * wordSize));
    char *to = out.data();
    qint64 at = kLengthBytes;
    for (qint64 word = 0; word < words;) {
        if (at == length)
            return RleUnpacked::Damaged;
        const quint8 control = quint8(in[at++]);
        const bool run = control >= kLiteralsAtMost;
        // Control 0x83 repeats a one-byte word 7 times or a two-byte word 5 times; 0x03 copies 4
        // words.
        const qint64 count = run ? (control & 127) + shortest : control + 1;
        const qint64 given = run ? wordSize : count * wordSize;
        // After Damaged, `out` may be only partly filled and `consumed` is still 0.
        if (count > words - word || given > length - at)
            return RleUnpacked::Damaged;
        if (run && wordSize == 1) {
            std::memset(to + word, in[at], std::size_t(count));
        } else if (run) {
            for (qint64 k = 0; k < count; ++k) {
                to[(word + k) * 2] = in[at];
                to[(word + k) * 2 + 1] = in[at + 1];
            }
        } else {
            std::memcpy(to + word * wordSize, in + at, std::size_t(given));
        }
        at += given;
        word += count;
    }
    out.truncate(int(size));
    consumed = at;
    return RleUnpacked::Whole;
}

QByteArray rlePack(const QByteArray &data, int wordSize)
{
    Q_ASSERT(wordSize == 1 || wordSize == 2);
    const qint64 size = data.size();
    const int shortest = shortestRun(wordSize);
    const int longest = 127 + shortest;
    const qint64 words = (size + wordSize - 1) / wordSize;
    // At worst all literals: a control byte for every 128 words.
    QByteArray out(int(kLengthBytes + words * wordSize + (words + kLiteralsAtMost - 1) / kLiteralsAtMost), Qt::Uninitialized);
    char *to = out.data();
    for (int b = 0; b < kLengthBytes; ++b)
        *to++ = char(quint64(size) >> (8 * b));

    // As nall reads a word: bytes past the end are zero.
    const char *from = data.constData();
    const auto word = [from, size, wordSize](qint64 offset) {
        if (wordSize == 1)
            return quint32(quint8(from[offset]));
        return quint32(quint8(from[offset])) | quint32(offset + 1 < size ? quint8(from[offset + 1]) : 0) << 8;
    };
    const auto put = [&to, wordSize](quint32 value) {
        *to++ = char(value);
        if (wordSize == 2)
            *to++ = char(value >> 8);
    };

    // `base` is the byte offset of the first word not yet written; `literals` counts the words
    // from there that wait to be.
    qint64 base = 0;
    int literals = 0;
    // Must not be called with no literals waiting: the control byte would be 0xFF, which marks a
    // run.
    const auto flush = [&] {
        *to++ = char(literals - 1);
        for (; literals > 0; --literals, base += wordSize)
            put(word(base));
    };
    while (base + qint64(wordSize) * literals < size) {
        const qint64 start = base + qint64(wordSize) * literals;
        const quint32 first = word(start);
        int same = 1;
        // 200 equal one-byte words become a run of 131 (0xFF) and one of 69 (0xC1).
        for (qint64 offset = start + wordSize; offset < size && word(offset) == first; offset += wordSize) {
            if (++same == longest)
                break;
        }
        // Only the first word becomes a literal; the scan starts again at the next one.
        if (same < shortest) {
            if (++literals == kLiteralsAtMost)
                flush();
            continue;
        }
        if (literals)
            flush();
        *to++ = char(128 | (same - shortest));
        put(first);
        // With two-byte words and an odd size this may end one past `size`, which also ends the
        // loop.
        base += qint64(wordSize) * same;
    }
    if (literals)
        flush();
    out.truncate(int(to - out.constData()));
    return out;
}

} // namespace formats
