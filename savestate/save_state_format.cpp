/*
 * Tells from a file's first bytes how it is packed, then works out where the run of fields starts.
 * locate() has to succeed first: it sets the kind, the run's offset and the source that readRun()
 * and rewritten() later depend on. Compressed files are read whole into packed_ and unpacked, and
 * the search for WRAM goes on in the unpacked content; the others are searched in place.
 * unchanged() compares a fresh read with packed_, so a save can reuse what locate() found.
 */
#include "savestate/save_state_format.h"

#include "savestate/bsnes_blob.h"
#include "savestate/field_map.h"
#include "savestate/retroarch_state.h"
#include "savestate/snes9x_snapshot.h"
#include "savestate/zlib_codec.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace savestate {

namespace {

constexpr int kHeadLength = 20;  // enough to tell every format apart
// Compressed data a little larger than what it unpacks to is possible; more is no save state.
constexpr qint64 kMaxPackedSize = 2 * kMaxUnpackedSize;

QString cannotRead(int error)
{
    return QStringLiteral("it cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
}

// Up to `length` bytes from the start; fewer where the file ends sooner.
QString readStart(int fd, qint64 length, QByteArray &bytes)
{
    // Sized for the full request so pread() can write straight into it, then cut down at the end
    // to what arrived. One pread() may return less than asked, hence the loop.
    bytes.resize(length);
    qint64 got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, bytes.data() + got, std::size_t(length - got), off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return cannotRead(errno);
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    return {};
}

// WRAM in an uncompressed file or unpacked content that starts with `head`.
QString findWram(const ByteSource &state, const QByteArray &head, qint64 &wram)
{
    // The RetroArch container is tried first because its core state lies inside a block; anything
    // else is taken as a bare core state, and findCoreWram() refuses it if it knows no such core.
    if (startsRastate(head))
        return findRastateWram(state, wram);
    return findCoreWram(state, wram, QStringLiteral("a RetroArch save state"));
}

} // namespace

QString SaveStateFormat::locate(int fd, qint64 fileSize)
{
    QByteArray head;
    QString problem = readStart(fd, kHeadLength, head);
    // A head read short of what the size says would tell the format wrong.
    const qint64 headLength = std::min<qint64>(kHeadLength, fileSize);
    // A 12-byte file needs only 12 bytes of head, but a file said to be 1,000 bytes long must
    // deliver all 20.
    if (problem.isEmpty() && head.size() < headLength)
        problem = QStringLiteral("it ends before %1 bytes, sooner than its size said").arg(grouped(headLength));
    if (!problem.isEmpty())
        return problem;

    qint64 wram = 0;
    // Compression is tested before the plain formats, since only after unpacking can the content
    // show which emulator's state it is.
    if (startsRzip(head)) {
        kind_ = Kind::Rzip;
        problem = readWhole(fd, fileSize);
        if (!problem.isEmpty())
            return problem;
        rzip_ = std::make_unique<RzipSource>(packed_);
        if (!rzip_->problem().isEmpty())
            return rzip_->problem();
        // `head` holds compressed bytes here, so a second head is taken from the unpacked content
        // to recognise what is inside.
        char start[kHeadLength] = {};
        const qint64 n = std::min<qint64>(rzip_->size(), kHeadLength);
        problem = rzip_->read(0, start, n);
        if (problem.isEmpty())
            problem = findWram(*rzip_, QByteArray(start, int(n)), wram);
    } else if (startsGzip(head)) {
        kind_ = Kind::Gzip;
        problem = readWhole(fd, fileSize);
        if (!problem.isEmpty())
            return problem;
        gzip_ = std::make_unique<GzipStream>(packed_);
        if (!gzip_->problem().isEmpty())
            return gzip_->problem();
        gzipContent_ = std::make_unique<MemorySource>(gzip_->content());
        // Standalone Snes9x is the one emulator here that gzips its states.
        if (!startsSnes9xSnapshot(gzip_->content()))
            return QStringLiteral("it is a gzip-compressed file, but it holds no Snes9x save state");
        problem = findSnes9xWram(*gzipContent_, wram);
    } else if (startsRastate(head) || startsSnes9xSnapshot(head) || startsBsnesBlob(head)) {
        kind_ = Kind::Plain;
        file_ = std::make_unique<FileSource>(fd, fileSize);
        problem = findWram(*file_, head, wram);
    } else {
        // No signature matched, so the fixed ZSNES offset is assumed without any check. Even an
        // empty file gets this far without a problem; a file too short shows only when the run is
        // read.
        kind_ = Kind::Zsnes;
        wram = kZsnesWramOffset;
    }
    // For gzip and RZIP this offset counts within the unpacked content, for the other kinds within
    // the file itself. It is set even when `problem` is not empty, and is then of no use.
    runOffset_ = wram + kRunStart;
    return problem;
}

// Fills packed_ with the whole file. `fileSize` serves only to refuse early and to reserve memory;
// the end of the file is where pread() returns 0.
QString SaveStateFormat::readWhole(int fd, qint64 fileSize)
{
    if (fileSize > kMaxPackedSize) {
        return QStringLiteral("it is %1 bytes long, more than any compressed save state of these emulators")
            .arg(grouped(fileSize));
    }
    // Read to the end, whatever the size said, but never past the limit.
    packed_.clear();
    // Reserved only after the size check above, so a huge claimed size cannot ask for a huge
    // buffer.
    packed_.reserve(int(fileSize));
    char piece[65536];
    for (;;) {
        // The bytes collected so far give the next offset, so the descriptor's own position is
        // neither used nor moved.
        const ssize_t n = ::pread(fd, piece, sizeof piece, off_t(packed_.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return cannotRead(errno);
        if (n == 0)
            return {};
        packed_.append(piece, int(n));
        // Tested after each piece, so a file that keeps growing is given up at most one piece
        // (65,536 bytes) past the limit.
        if (packed_.size() > kMaxPackedSize) {
            return QStringLiteral("it is more than %1 bytes long, more than any compressed save state of these emulators")
                .arg(grouped(kMaxPackedSize));
        }
    }
}

QString SaveStateFormat::unchanged(int fd, bool &same) const
{
    // A separate object takes the second read, leaving packed_ and the sources built from it as
    // they were. The old length is just a hint here: a file that has grown is still read to its
    // end, and so compares as different.
    SaveStateFormat again;
    const QString problem = again.readWhole(fd, packed_.size());
    // A failed read also gives false, so `same` is never true on partial data.
    same = problem.isEmpty() && again.packed_ == packed_;
    return problem;
}

QString SaveStateFormat::readRun(char *run) const
{
    switch (kind_) {
    case Kind::Rzip:
        return rzip_->read(runOffset_, run, kRunLength);
    case Kind::Gzip:
        return gzipContent_->read(runOffset_, run, kRunLength);
    case Kind::Plain:
        return file_->read(runOffset_, run, kRunLength);
    case Kind::Zsnes:
        break;
    }
    // ZSNES is the default kind, so this is also reached when readRun() is called before locate().
    // Where assertions are compiled out, the caller gets the message instead of an unfilled buffer
    // taken for good.
    Q_ASSERT(false);
    return QStringLiteral("its format is not known");
}

QString SaveStateFormat::rewritten(const QByteArray &run, QByteArray &file) const
{
    Q_ASSERT(run.size() == kRunLength);
    if (kind_ == Kind::Rzip)
        return rzip_->rewritten(runOffset_, run, file);
    Q_ASSERT(kind_ == Kind::Gzip);
    // The run is put into a copy of the unpacked content, which is then compressed as a whole.
    // Exactly kRunLength bytes give way to as many new ones, so the content keeps its length and
    // nothing after the run moves.
    QByteArray content = gzip_->content();
    content.replace(int(runOffset_), kRunLength, run);
    return gzip_->rewritten(content, file);
}

} // namespace savestate
