#pragma once
// RetroArch's RZIP files: "#RZIPv\x01#", a little-endian 32-bit chunk size, a
// 64-bit total size, then chunks, each a 32-bit compressed length and an
// independent zlib stream that unpacks to one chunk size (the last to what
// is left). A chunk is inflated only when a walk reads from it, and a save
// recompresses only the chunks that hold the changed bytes.

#include "formats/container.h"

#include <map>
#include <utility>
#include <vector>

namespace formats {

bool startsRzip(const QByteArray &head);

class RzipSource final : public ByteSource {
public:
    // Reads the header and walks the chunk table of a whole RZIP file; check
    // problem() before anything else.
    explicit RzipSource(QByteArray file);

    const QString &problem() const { return problem_; }
    qint64 size() const override { return size_; }

    // The file with `bytes` put at `offset` of the unpacked content: the header
    // and every chunk those bytes do not touch stay as they are.
    [[nodiscard]] QString rewritten(qint64 offset, const QByteArray &bytes, QByteArray &file) const;

private:
    QString readWithin(qint64 offset, char *out, qint64 length) const override;

    struct Chunk {
        qint64 at;      // of the compressed stream, in the file
        qint64 length;  // compressed
    };
    [[nodiscard]] QString inflated(int index, const QByteArray *&content) const;
    qint64 unpackedLength(int index) const;

    QByteArray file_;
    QString problem_;
    qint64 chunkSize_ = 0;
    qint64 size_ = 0;
    std::vector<Chunk> chunks_;
    mutable std::map<int, QByteArray> inflated_;
};

// An RZIP file as a container: its content is what the chunks unpack to.
class RzipFile final : public Container {
public:
    explicit RzipFile(QByteArray file) : rzip_(std::move(file)) {}
    const QString &problem() const { return rzip_.problem(); }
    const ByteSource &content() const override { return rzip_; }
    bool compressed() const override { return true; }
    QString rewritten(qint64 offset, const QByteArray &bytes, QByteArray &file) const override
    {
        return rzip_.rewritten(offset, bytes, file);
    }

private:
    RzipSource rzip_;
};

} // namespace formats
