#pragma once
// gzip files (RFC 1952) as standalone Snes9x writes its save states: one
// member, unpacked whole. A save keeps the member's header byte for byte and
// recompresses the data behind it at the level the header tells.

#include "formats/container.h"

#include <QByteArray>
#include <QString>

#include <utility>

namespace formats {

bool startsGzip(const QByteArray &head);

// The most a gzip file may unpack to where its content says it is longer
// than kMaxUnpackedSize: Snes9x keeps the movie it records in its states.
inline constexpr qint64 kMaxDeclaredUnpackedSize = 256 * 1024 * 1024;

// What a content unpacking past kMaxUnpackedSize says of its whole length,
// from its first kMaxUnpackedSize bytes: a length up to
// kMaxDeclaredUnpackedSize, unpacked then; or why it is refused, in its
// format's words; or neither, and it is refused as too large.
struct DeclaredLength {
    qint64 length = 0;
    QString problem;
};
using DeclaredLengthOf = DeclaredLength (*)(const QByteArray &head);

class GzipStream final {
public:
    // Unpacks a whole gzip file, to at most kMaxUnpackedSize bytes, or past
    // them to what `declared` gives; check problem() before anything else.
    explicit GzipStream(QByteArray file, DeclaredLengthOf declared = nullptr);

    const QString &problem() const { return problem_; }
    const QByteArray &content() const { return content_; }

    // The file with `content` packed in place of the old.
    [[nodiscard]] QString rewritten(const QByteArray &content, QByteArray &file) const;

private:
    QByteArray file_;
    QString problem_;
    QByteArray content_;
    int headerLength_ = 0;
};

// A gzip file as a container: its content is the member's data, unpacked
// whole; a save packs it whole again.
class GzipFile final : public Container {
public:
    explicit GzipFile(QByteArray file, DeclaredLengthOf declared = nullptr)
        : gzip_(std::move(file), declared), content_(gzip_.content()) {}
    const QString &problem() const { return gzip_.problem(); }
    const ByteSource &content() const override { return content_; }
    bool compressed() const override { return true; }
    QString rewritten(qint64 offset, const QByteArray &bytes, QByteArray &file) const override;

private:
    GzipStream gzip_;
    MemorySource content_;
};

} // namespace formats
