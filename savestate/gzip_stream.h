#pragma once
// gzip files (RFC 1952) as standalone Snes9x writes its save states: one
// member, unpacked whole. A save keeps the member's header byte for byte and
// recompresses the data behind it.

#include <QByteArray>
#include <QString>

namespace savestate {

bool startsGzip(const QByteArray &head);

class GzipStream final {
public:
    // Unpacks a whole gzip file; check problem() before anything else.
    explicit GzipStream(const QByteArray &file);

    const QString &problem() const { return problem_; }
    const QByteArray &content() const { return content_; }

    // The file with `content` packed in place of the old.
    [[nodiscard]] QString rewritten(const QByteArray &content, QByteArray &file) const;

private:
    const QByteArray &file_;
    QString problem_;
    QByteArray content_;
    int headerLength_ = 0;
};

} // namespace savestate
