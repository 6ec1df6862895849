#pragma once
// What a container walk reads from: a file on disk, or bytes held or inflated
// in memory. A walk checks every length against size() before it reads, and
// a read past the end is refused all the same.

#include "base/grouped.h"
#include "platform/native_file.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <utility>

namespace formats {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual qint64 size() const = 0;
    // Exactly `length` bytes from `offset`; or the problem, in a user's words.
    [[nodiscard]] QString read(qint64 offset, char *out, qint64 length) const;

private:
    // A range inside size().
    [[nodiscard]] virtual QString readWithin(qint64 offset, char *out, qint64 length) const = 0;
};

// The bytes of an open file, read with positioned reads; size() as the system
// gives it. Lives no longer than the file stays open.
class FileSource final : public ByteSource {
public:
    FileSource(const platform::NativeFile &file, qint64 size) : file_(file), size_(size) {}
    qint64 size() const override { return size_; }

private:
    QString readWithin(qint64 offset, char *out, qint64 length) const override;

    const platform::NativeFile &file_;
    qint64 size_;
};

// A window [start, start + length) of another source, seen from 0; lives no
// longer than the walk that made it.
class SubSource final : public ByteSource {
public:
    SubSource(const ByteSource &outer, qint64 start, qint64 length) : outer_(outer), start_(start), length_(length) {}
    qint64 size() const override { return length_; }

private:
    QString readWithin(qint64 offset, char *out, qint64 length) const override
    {
        return outer_.read(start_ + offset, out, length);
    }

    const ByteSource &outer_;
    qint64 start_;
    qint64 length_;
};

// Bytes held in memory; a copy of a QByteArray shares its data.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(QByteArray bytes) : bytes_(std::move(bytes)) {}
    qint64 size() const override { return bytes_.size(); }
    const QByteArray &bytes() const { return bytes_; }

private:
    QString readWithin(qint64 offset, char *out, qint64 length) const override;

    QByteArray bytes_;
};

// Reads the `length`-byte header at `offset`: the container's own at 0, a
// block's further on. Where the source ends before it, says so through the
// format's `problem` ("it is a ... save state, but %1"). Empty on success.
[[nodiscard]] QString readHeader(const ByteSource &source, qint64 offset, char *out, int length,
                                 QString (*problem)(const QString &what));

// Whether a fixed-length text field of a header holds `text`, filled up with zero bytes.
bool holdsText(const char *field, int length, const char *text);

// A fixed-length text field as a message shows it: its printable
// characters up to the first zero byte, any other as U+FFFD.
QString shownText(const char *field, int length);

// Little-endian numbers of a header read into memory.
quint32 le32(const char *bytes);
quint64 le64(const char *bytes);

using base::grouped;

// Why a file could not be read, in the system's words.
QString cannotRead(platform::SystemError error);

} // namespace formats
