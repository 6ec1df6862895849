#include "formats/save_state.h"

#include "formats/bsnes_archive.h"
#include "formats/bsnes_bst_file.h"
#include "formats/foreign_files.h"
#include "formats/format_table.h"
#include "formats/gzip_stream.h"
#include "formats/mesen2_state.h"
#include "formats/rzip.h"
#include "formats/snes9x2005_state.h"
#include "formats/snes9x_snapshot.h"
#include "formats/zlib_codec.h"

#include <algorithm>
#include <cstring>

namespace formats {

namespace {

// Compressed data a little larger than what it unpacks to is possible; more is no save state.
constexpr qint64 kMaxPackedSize = 2 * kMaxUnpackedSize;
// A compressed file is read whole in reads of this length.
constexpr int kPieceLength = 65536;

// Up to `length` bytes from the start; fewer where the file ends sooner.
QString readStart(const platform::NativeFile &file, qint64 length, QByteArray &bytes)
{
    bytes.resize(int(length));
    const platform::Transfer read = file.readAt(0, bytes.data(), length);
    bytes.resize(int(read.done));
    return read.error.failed() ? cannotRead(read.error) : QString();
}

// The whole file, read to its end whatever its size said, but never past the limit.
QString readWhole(const platform::NativeFile &file, qint64 fileSize, QByteArray &packed)
{
    if (fileSize > kMaxPackedSize) {
        return QStringLiteral("it is %1 bytes long, more than any compressed save state of these emulators")
            .arg(grouped(fileSize));
    }
    // Read straight into place, a piece at a time.
    packed.resize(int(fileSize + kPieceLength));
    qint64 done = 0;
    for (;;) {
        if (packed.size() - done < kPieceLength)
            packed.resize(int(std::min<qint64>(2 * packed.size(), kMaxPackedSize + kPieceLength)));
        const platform::Transfer read = file.readAt(done, packed.data() + done, kPieceLength);
        if (read.error.failed()) {
            packed.clear();
            return cannotRead(read.error);
        }
        done += read.done;
        if (done > kMaxPackedSize) {
            packed.clear();
            return QStringLiteral("it is more than %1 bytes long, more than any compressed save state of these emulators")
                .arg(grouped(kMaxPackedSize));
        }
        if (read.done < kPieceLength) {
            packed.resize(int(done));
            return {};
        }
    }
}

// Standalone Snes9x is the one emulator here that gzips its states.
Located locateGzipContent(const ByteSource &content)
{
    QByteArray head;
    if (QString error = readHead(content, head); !error.isEmpty())
        return Located::refused(error);
    if (!kSnes9xSnapshot.recognises(head, content.size()))
        return Located::refused(QStringLiteral("it is a gzip-compressed file, but it holds no Snes9x save state"));
    return kSnes9xSnapshot.locate(content);
}

// A compressed file: its kind recognised by its first bytes, opened from the
// whole file (an archive of states: at the state chosen), and the walk for
// what it may hold. Opening gives no container where the file turns out to
// hold its state uncompressed.
struct Compression {
    bool (*recognises)(const QByteArray &head);
    std::shared_ptr<const Container> (*open)(const QByteArray &file, const ArchiveEntry *chosen, QString &problem);
    Located (*locate)(const ByteSource &content);
};

template <typename File, auto... extra>
std::shared_ptr<const Container> openPacked(const QByteArray &bytes, const ArchiveEntry *, QString &problem)
{
    auto file = std::make_shared<const File>(bytes, extra...);
    problem = file->problem();
    return file;
}

// Mesen2 compresses its fields or stores them as they are, which its flag
// tells only past the screenshot: a stored state gives no container, and is
// read and patched where it lies, as a plain file.
std::shared_ptr<const Container> openMesen2(const QByteArray &bytes, const ArchiveEntry *, QString &problem)
{
    auto file = std::make_shared<const Mesen2File>(bytes);
    problem = file->problem();
    return problem.isEmpty() && file->stored() ? nullptr : file;
}

std::shared_ptr<const Container> openBsnesArchive(const QByteArray &bytes, const ArchiveEntry *chosen, QString &problem)
{
    auto archive = std::make_shared<const BsnesArchive>(bytes, chosen);
    problem = archive->problem();
    return archive;
}

const Compression kCompressions[] = {
    {startsRzip, openPacked<RzipFile>, locateRetroArchContent},
    // A long movie takes a standalone Snes9x state past the bound on what it unpacks to.
    {startsGzip, openPacked<GzipFile, snes9xLengthWithMovie>, locateGzipContent},
    {startsMesen2, openMesen2, findMesen2Wram},
    {startsBsnesArchive, openBsnesArchive, findPackedBsnesWram},
    {startsPackedBsnesState, openPacked<BsnesBstFile>, findPackedBsnesWram},
};

bool startsZsnes(const QByteArray &head) { return head.startsWith("ZSNES Save State File"); }

// A state chosen in an archive that another program has since put something else in place of.
QString noLongerTheArchive()
{
    return QStringLiteral("it is no longer the archive of states that was loaded; load it again");
}

} // namespace

SaveState SaveState::open(const platform::NativeFile &file, qint64 fileSize, const QString &name, const ArchiveEntry *chosen)
{
    SaveState state;
    const auto plain = std::make_shared<const PlainFile>(file, fileSize);
    QByteArray head;
    // A file shorter than a header is read as ZSNES's and found too short there.
    QString error = readStart(file, kForeignHeadLength, head);
    // A head read short of what the size says would tell the format wrong.
    const qint64 headLength = std::min<qint64>(kForeignHeadLength, fileSize);
    if (error.isEmpty() && head.size() < headLength)
        error = QStringLiteral("it ends before %1 bytes, sooner than its size said").arg(grouped(headLength));
    // Bytes past the size the system gives are not taken for the file's.
    head.truncate(int(headLength));
    if (error.isEmpty())
        error = foreignFile(head, plain->content());
    if (!error.isEmpty()) {
        state.located_ = Located::refused(error);
        return state;
    }
    for (const Compression &compression : kCompressions) {
        if (!compression.recognises(head))
            continue;
        QString problem = readWhole(file, fileSize, state.packed_);
        if (problem.isEmpty())
            state.container_ = compression.open(state.packed_, chosen, problem);
        if (problem.isEmpty() && !state.container_) {
            state.packed_.clear();
            break;
        }
        if (problem.isEmpty() && chosen && !state.container_->entry())
            problem = noLongerTheArchive();
        state.located_ = problem.isEmpty() ? compression.locate(state.container_->content()) : Located::refused(problem);
        return state;
    }
    if (chosen) {
        state.located_ = Located::refused(noLongerTheArchive());
        return state;
    }
    state.container_ = plain;
    const bool zsnesHeader = startsZsnes(head);
    const CoreFormat *format = zsnesHeader ? nullptr : recognise(head.left(kHeadLength), fileSize, fileFormats());
    // Snes9x 2005 writes no header: only its size tells it.
    if (!zsnesHeader && (!format || format == &kSnes9x2005State)) {
        if (const QString foreign = headerlessForeignFile(head, name); !foreign.isEmpty()) {
            state.located_ = Located::refused(foreign);
            return state;
        }
    }
    state.zsnes_ = !format;
    state.located_ = format ? format->locate(plain->content()) : Located::at(kZsnesWram);
    return state;
}

QString SaveState::read(qint64 offset, char *out, qint64 length) const
{
    Q_ASSERT(ok() && container_);
    return container_->content().read(offset, out, length);
}

QString SaveState::unchanged(const platform::NativeFile &file, bool &same) const
{
    // Piece by piece, as open() read it: a large file needs no second copy.
    same = false;
    char piece[kPieceLength];
    for (qint64 at = 0;; at += kPieceLength) {
        const platform::Transfer read = file.readAt(at, piece, sizeof piece);
        if (read.error.failed())
            return cannotRead(read.error);
        if (read.done > packed_.size() - at || std::memcmp(piece, packed_.constData() + at, std::size_t(read.done)) != 0)
            return {};
        if (read.done < qint64(sizeof piece)) {
            same = at + read.done == packed_.size();
            return {};
        }
    }
}

QString SaveState::rewritten(qint64 offset, const QByteArray &bytes, QByteArray &file) const
{
    Q_ASSERT(ok() && compressed());
    return container_->rewritten(offset, bytes, file);
}

const ArchiveEntry *SaveState::entry() const
{
    return ok() && container_ ? container_->entry() : nullptr;
}

std::vector<ArchiveEntry> SaveState::choices() const
{
    return container_ ? container_->choices() : std::vector<ArchiveEntry>();
}

std::optional<ArchiveEntry> SaveState::entryIn(const QByteArray &rewritten) const
{
    const ArchiveEntry *chosen = entry();
    return chosen ? BsnesArchive::stateIn(rewritten, chosen->path) : std::nullopt;
}

} // namespace formats
