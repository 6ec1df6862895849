/*
 * Packs and unpacks whole buffers over zlib, keeping no state between calls. Inflating grows its
 * output in steps and reports how much input the stream took, so a caller can find what follows
 * it; deflating sizes its output once for the worst case and returns an empty array on failure.
 */
#include "formats/zlib_codec.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace formats {

// `out` is left empty unless the result is Whole.
Inflated inflateStream(const char *in, qint64 length, int windowBits, qint64 limit, QByteArray &out,
                       qint64 &consumed, const LimitPast &past)
{
    out.clear();
    consumed = 0;
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK)
        return Inflated::Damaged;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in));
    z.avail_in = uInt(std::min<qint64>(length, UINT_MAX));
    // Grows with what the data really gives, never with what a header claims.
    qint64 capacity = std::min<qint64>(limit + 1, std::max<qint64>(64 * 1024, 4 * length));
    out.resize(capacity);
    int status = Z_OK;
    bool asked = false;
    while (status == Z_OK) {
        if (qint64(z.total_out) == capacity) {
            // The one byte of room past the limit tells a stream of exactly `limit` bytes from a
            // larger one. With a limit of 16 MiB and 1 MiB of input, the room goes 4, 8, 16 MiB,
            // then 16 MiB + 1.
            if (capacity > limit) {
                // Asked once: past the raised limit, the stream is too large.
                const qint64 raised = past && !asked ? past(QByteArray::fromRawData(out.constData(), limit)) : 0;
                asked = true;
                if (raised <= limit)
                    break;
                // A length the data's own first bytes give: room for it at once.
                limit = raised;
                capacity = limit + 1;
            } else {
                capacity = std::min<qint64>(limit + 1, capacity * 2);
            }
            out.resize(capacity);
        }
        // Set again on each round, as resizing may have moved the buffer.
        z.next_out = reinterpret_cast<Bytef *>(out.data()) + z.total_out;
        z.avail_out = uInt(capacity - qint64(z.total_out));
        status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_BUF_ERROR && z.avail_out > 0)
            break;  // no input left before the stream's end
        // The output was merely full: the next round makes room and goes on.
        if (status == Z_BUF_ERROR)
            status = Z_OK;
    }
    const qint64 produced = qint64(z.total_out);
    consumed = qint64(z.total_in);
    inflateEnd(&z);
    // Stopping at the limit leaves limit + 1 bytes produced, which tells too large from damaged.
    if (produced > limit || status != Z_STREAM_END) {
        out.clear();
        return produced > limit ? Inflated::TooLarge : Inflated::Damaged;
    }
    out.resize(produced);
    return Inflated::Whole;
}

QByteArray deflateStream(const QByteArray &data, int windowBits, int level)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // The bound covers the worst case, so a single call with Z_FINISH can complete the stream.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int status = deflate(&z, Z_FINISH);
    const qint64 produced = qint64(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END)
        return {};
    out.resize(produced);
    return out;
}

quint32 crc32Of(const QByteArray &data)
{
    return quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

} // namespace formats
