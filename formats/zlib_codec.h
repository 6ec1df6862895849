#pragma once
// One-shot deflate and inflate over zlib, bounded: inflating never grows past
// a limit, whatever the data claims.

#include <QByteArray>
#include <QtGlobal>

#include <functional>

namespace formats {

// No save state of these emulators unpacks to more than about 1.6 MB, but
// for a movie's input that standalone Snes9x keeps in its states.
inline constexpr qint64 kMaxUnpackedSize = 16 * 1024 * 1024;

// zlib's window bits: a zlib stream (RZIP chunks), or raw deflate data (inside gzip).
inline constexpr int kZlibStream = 15;
inline constexpr int kRawDeflate = -15;

enum class Inflated {
    Whole,     // one complete stream; `consumed` says how much of the input it took
    Damaged,   // not a valid stream, or one that ends before its end
    TooLarge,  // it would unpack to more than `limit` bytes
};

// Where a stream unpacks past its limit: a larger limit that its first bytes
// (as many as the limit) allow, or 0, and it is too large.
using LimitPast = std::function<qint64(const QByteArray &head)>;

Inflated inflateStream(const char *in, qint64 length, int windowBits, qint64 limit, QByteArray &out,
                       qint64 &consumed, const LimitPast &past = {});

// The data as one complete stream; zlib's level 6 is what RetroArch and Snes9x write.
QByteArray deflateStream(const QByteArray &data, int windowBits, int level = 6);

quint32 crc32Of(const QByteArray &data);

} // namespace formats
