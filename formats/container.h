#pragma once
// What holds a core's state on disk: the file itself, or a compressed file
// (gzip, RZIP, a Mesen2 state with packed fields, standalone bsnes's packed
// states and their archive) that unpacks to it. A caller reads the content
// at an offset and, for a compressed file, asks for the whole file
// rewritten; it never asks which container it holds.

#include "formats/archive_entry.h"
#include "formats/byte_source.h"

#include <vector>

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
    // A file of several states (standalone bsnes's archive): the one the
    // content is; null for any other file.
    virtual const ArchiveEntry *entry() const { return nullptr; }
    // Opened with none chosen where it holds several states: them, most
    // recent first, to choose from; empty otherwise.
    virtual std::vector<ArchiveEntry> choices() const { return {}; }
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
