/*
 * Reads RetroArch's chunked compressed files at any offset and puts changed bytes back. The
 * constructor checks the header and notes where each chunk lies without unpacking one; readWithin
 * and rewritten turn offsets into chunk numbers and get the data through inflated, which keeps
 * what it has unpacked. Both need a source whose problem() is empty.
 */
#include "formats/rzip.h"

#include "formats/zlib_codec.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace formats {

namespace {

constexpr int kHeaderLength = 20;
constexpr int kChunkHeaderLength = 4;
constexpr qint64 kMinChunkSize = 1024;

QString rzipProblem(const QString &what) { return QStringLiteral("it is a RetroArch compressed (RZIP) file, but %1").arg(what); }

} // namespace

bool startsRzip(const QByteArray &head)
{
    return head.startsWith("#RZIPv");
}

// The leading "#RZIPv" is not compared here; startsRzip does that beforehand. A return with a
// problem can leave the chunk table partly filled.
RzipSource::RzipSource(QByteArray bytes)
    : file_(std::move(bytes))
{
    const QByteArray &file = file_;
    if (file.size() < kHeaderLength) {
        problem_ = rzipProblem(QStringLiteral("it ends within its header"));
        return;
    }
    const char *header = file.constData();
    if (header[6] != 1 || header[7] != '#') {
        problem_ = rzipProblem(QStringLiteral("of version %1, which this editor does not know (it knows 1)").arg(int(quint8(header[6]))));
        return;
    }
    chunkSize_ = le32(header + 8);
    const quint64 total = le64(header + 12);
    // A chunk size of 0 would make the divisions by it below fail.
    if (chunkSize_ == 0 || total == 0) {
        problem_ = rzipProblem(QStringLiteral("its header is damaged (a chunk or total size of 0)"));
        return;
    }
    // RetroArch writes 128 KiB chunks; tiny ones would only make the chunk table huge.
    if (chunkSize_ < kMinChunkSize || chunkSize_ > kMaxUnpackedSize) {
        problem_ = rzipProblem(QStringLiteral("its chunk size of %1 bytes is outside what this editor takes (1 KiB to 16 MiB)")
                                   .arg(grouped(chunkSize_)));
        return;
    }
    // Compared unsigned, before the cast to a signed size. The message caps the number at 2^62 so
    // that it cannot turn negative.
    if (total > quint64(kMaxUnpackedSize)) {
        problem_ = rzipProblem(QStringLiteral("it says it unpacks to %1 bytes, more than the 16 MiB any save state needs; it is "
                                          "damaged or no save state")
                               .arg(grouped(qint64(std::min<quint64>(total, quint64(1) << 62)))));
        return;
    }
    size_ = qint64(total);
    // Rounds up for a shorter last chunk: 300,000 bytes in chunks of 131,072 make 3.
    const qint64 count = (size_ + chunkSize_ - 1) / chunkSize_;
    qint64 at = kHeaderLength;
    for (qint64 i = 0; i < count; ++i) {
        if (file.size() - at < kChunkHeaderLength) {
            problem_ = rzipProblem(QStringLiteral("it ends before chunk %1 of %2; the file is cut short").arg(i + 1).arg(count));
            return;
        }
        const qint64 length = le32(file.constData() + at);
        at += kChunkHeaderLength;
        if (length == 0 || length > file.size() - at) {
            problem_ = rzipProblem(length == 0 ? QStringLiteral("chunk %1 of %2 is empty").arg(i + 1).arg(count)
                                           : QStringLiteral("chunk %1 of %2 runs past the end of the file; the file is cut short")
                                                 .arg(i + 1).arg(count));
            return;
        }
        // `at` is already past the chunk's length number, so it points at the stream; rewritten
        // steps back over that number.
        chunks_.push_back({at, length});
        at += length;
    }
    if (at != file.size())
        problem_ = rzipProblem(QStringLiteral("%1 bytes follow its last chunk").arg(grouped(file.size() - at)));
}

// Full size for all chunks but the last: with 300,000 bytes in chunks of 131,072, chunk 2 holds
// 37,856.
qint64 RzipSource::unpackedLength(int index) const
{
    return std::min(chunkSize_, size_ - qint64(index) * chunkSize_);
}

// `content` points into the cache and stays good while other chunks are added, as a std::map does
// not move its entries. A damaged chunk is not kept, so asking again fails again.
QString RzipSource::inflated(int index, const QByteArray *&content) const
{
    auto found = inflated_.find(index);
    if (found == inflated_.end()) {
        const Chunk &c = chunks_[std::size_t(index)];
        const qint64 expected = unpackedLength(index);
        QByteArray out;
        qint64 consumed = 0;
        const Inflated result = inflateStream(file_.constData() + c.at, c.length, kZlibStream, expected, out, consumed);
        // The stream must give exactly the expected bytes and use up its whole length, or offsets
        // in later chunks would no longer fit.
        if (result != Inflated::Whole || out.size() != expected || consumed != c.length)
            return rzipProblem(QStringLiteral("chunk %1 of %2 is damaged").arg(index + 1).arg(chunks_.size()));
        found = inflated_.emplace(index, std::move(out)).first;
    }
    content = &found->second;
    return {};
}

QString RzipSource::readWithin(qint64 offset, char *out, qint64 length) const
{
    Q_ASSERT(problem_.isEmpty());
    while (length > 0) {
        const int index = int(offset / chunkSize_);
        const QByteArray *content = nullptr;
        const QString error = inflated(index, content);
        if (!error.isEmpty())
            return error;
        const qint64 within = offset - qint64(index) * chunkSize_;
        // Stops at the chunk's end. With chunks of 131,072, reading 200 bytes at 131,000 takes 72
        // from chunk 0, then 128 from chunk 1.
        const qint64 n = std::min(length, qint64(content->size()) - within);
        std::memcpy(out, content->constData() + within, std::size_t(n));
        out += n;
        offset += n;
        length -= n;
    }
    return {};
}

// Copies the file up to the first chunk touched, packs the touched ones anew, then copies the
// rest. On an error `file` may hold a part of the result and must not be used.
QString RzipSource::rewritten(qint64 offset, const QByteArray &bytes, QByteArray &file) const
{
    Q_ASSERT(offset >= 0 && offset + bytes.size() <= size_);
    const int first = int(offset / chunkSize_);
    // The last byte written decides, so a change ending right at a chunk's border leaves the next
    // chunk alone.
    const int last = int((offset + bytes.size() - 1) / chunkSize_);
    file = file_.left(int(chunks_[std::size_t(first)].at - kChunkHeaderLength));
    for (int i = first; i <= last; ++i) {
        const QByteArray *content = nullptr;
        const QString error = inflated(i, content);
        if (!error.isEmpty())
            return error;
        // A copy, so the cache goes on matching file_. Its size stays the same, which keeps the
        // header's total true.
        QByteArray changed = *content;
        const qint64 chunkStart = qint64(i) * chunkSize_;
        // The part of the change within this chunk: for 200 bytes at 131,000, chunk 1 gets 131,072
        // up to 131,200, taken from byte 72 of `bytes`.
        const qint64 from = std::max(offset, chunkStart);
        const qint64 to = std::min(offset + bytes.size(), chunkStart + changed.size());
        std::memcpy(changed.data() + (from - chunkStart), bytes.constData() + (from - offset), std::size_t(to - from));
        const QByteArray packed = deflateStream(changed, kZlibStream);
        if (packed.isEmpty())
            return QStringLiteral("the changed data could not be compressed");
        char length[kChunkHeaderLength];
        for (int b = 0; b < kChunkHeaderLength; ++b)
            length[b] = char((quint32(packed.size()) >> (8 * b)) & 0xFF);
        file.append(length, kChunkHeaderLength).append(packed);
    }
    // Later chunks can move as they are, since the format stores lengths and no positions. After
    // the last chunk nothing is left to copy.
    const Chunk &after = chunks_[std::size_t(last)];
    file.append(file_.constData() + after.at + after.length, file_.size() - (after.at + after.length));
    return {};
}

} // namespace formats
