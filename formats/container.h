#pragma once
// What holds a core's state on disk: the file itself, or a compressed file
// (gzip, RZIP, a Mesen2 state with packed fields) that unpacks to it. A caller reads the content at an offset
// and, for a compressed file, asks for the whole file rewritten; it never
// asks which container it holds.

#include "formats/byte_source.h"

namespace formats {

class Container {
public:
    virtual ~Container() = default;
    // The unpacked state: what a format's walk reads.
    virtual const ByteSource &content() const = 0;
    // A compressed file cannot be patched in place: a save rewrites it whole.
    virtual bool compressed() const = 0;
    // The file with `bytes` put at `offset` of the content; compressed containers only.
    [[nodiscard]] virtual QString rewritten(qint64 offset, const QByteArray &bytes, QByteArray &file) const = 0;
};

// An uncompressed file: its content is the file, read where it lies on disk.
class PlainFile final : public Container {
public:
    PlainFile(const platform::NativeFile &file, qint64 size) : file_(file, size) {}
    const ByteSource &content() const override { return file_; }
    bool compressed() const override { return false; }
    QString rewritten(qint64, const QByteArray &, QByteArray &) const override;

private:
    FileSource file_;
};

} // namespace formats
