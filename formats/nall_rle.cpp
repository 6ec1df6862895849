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
    if (said > quint64(limit))
        return RleUnpacked::TooLarge;
    const qint64 size = qint64(said);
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
        const qint64 count = run ? (control & 127) + shortest : control + 1;
        const qint64 given = run ? wordSize : count * wordSize;
        if (count > words - word || given > length - at)
            return RleUnpacked::Damaged;
        if (run) {
            for (qint64 k = 0; k < count; ++k)
                std::memcpy(to + (word + k) * wordSize, in + at, std::size_t(wordSize));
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
    QByteArray out;
    out.reserve(int(kLengthBytes + size + size / 64 + 16));
    for (int b = 0; b < kLengthBytes; ++b)
        out.append(char(quint64(size) >> (8 * b)));

    // As nall reads a word: bytes past the end are zero.
    const auto word = [&data, size, wordSize](qint64 offset) {
        quint32 value = 0;
        for (int b = 0; b < wordSize; ++b)
            value |= quint32(offset + b < size ? quint8(data[int(offset + b)]) : 0) << (8 * b);
        return value;
    };
    const auto put = [&out, wordSize](quint32 value) {
        for (int b = 0; b < wordSize; ++b)
            out.append(char(value >> (8 * b)));
    };

    qint64 base = 0;
    int literals = 0;
    const auto flush = [&] {
        out.append(char(literals - 1));
        for (; literals > 0; --literals, base += wordSize)
            put(word(base));
    };
    while (base + qint64(wordSize) * literals < size) {
        const qint64 start = base + qint64(wordSize) * literals;
        const quint32 first = word(start);
        int same = 1;
        for (qint64 offset = start + wordSize; offset < size && word(offset) == first; offset += wordSize) {
            if (++same == longest)
                break;
        }
        if (same < shortest) {
            if (++literals == kLiteralsAtMost)
                flush();
            continue;
        }
        if (literals)
            flush();
        out.append(char(128 | (same - shortest)));
        put(first);
        base += qint64(wordSize) * same;
    }
    if (literals)
        flush();
    return out;
}

} // namespace formats
