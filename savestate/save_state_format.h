#pragma once
// Recognising a save state's format by its content, never by its name, and
// finding the run of the fields in it: ZSNES (also any file with no header
// this editor knows), Snes9x snapshots plain or gzip-compressed, bsnes-mercury
// blobs, and RetroArch states (RZIP-compressed, plain, or a bare core state).

#include "savestate/byte_source.h"
#include "savestate/gzip_stream.h"
#include "savestate/rzip.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace savestate {

class SaveStateFormat final {
public:
    // Reads what recognising the format of the open file and walking to the
    // run needs: the headers for an uncompressed file, the whole file for a
    // compressed one. Returns the problem, or an empty string.
    [[nodiscard]] QString locate(int fd, qint64 fileSize);

    bool isZsnes() const { return kind_ == Kind::Zsnes; }
    // Compressed files are saved by rewriting them; the others in place.
    bool compressed() const { return kind_ == Kind::Gzip || kind_ == Kind::Rzip; }
    // Where the run lies in the file; for uncompressed formats only.
    qint64 runOffset() const { return runOffset_; }

    // The run's bytes, from a compressed file's unpacked content or from the
    // file itself (any format but ZSNES, whose reads say more).
    [[nodiscard]] QString readRun(char *run) const;
    // Whether a compressed file still holds the bytes read by locate(), read
    // again whole; a save then needs no second walk.
    [[nodiscard]] QString unchanged(int fd, bool &same) const;
    // The whole compressed file with the run replaced.
    [[nodiscard]] QString rewritten(const QByteArray &run, QByteArray &file) const;

private:
    enum class Kind { Zsnes, Plain, Gzip, Rzip };
    [[nodiscard]] QString readWhole(int fd, qint64 fileSize);

    Kind kind_ = Kind::Zsnes;
    qint64 runOffset_ = 0;
    std::unique_ptr<ByteSource> file_;  // uncompressed formats
    QByteArray packed_;                 // compressed formats: the whole file
    std::unique_ptr<GzipStream> gzip_;
    std::unique_ptr<MemorySource> gzipContent_;
    std::unique_ptr<RzipSource> rzip_;
};

} // namespace savestate
