#include "file/save_state_file.h"

#include "fields/field_codec.h"
#include "file/file_problem.h"
#include "file/file_replace.h"
#include "formats/byte_source.h"
#include "formats/save_state.h"

#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace savestate {

namespace {

// Where the run of the fields lies in a ZSNES save state.
constexpr int kZsnesRunStart = kZsnesWramOffset + kRunStart;
static_assert(kZsnesWramOffset == formats::kZsnesWram, "ZSNES keeps WRAM where the formats say");
// Within one page a write is never torn by a process killed in its middle.
static_assert(kZsnesRunStart / 4096 == (kMinimumFileSize - 1) / 4096, "the fields must lie in one 4 KiB page");

using Kind = FileProblem::Kind;

// Why open() refused the path. Looking at the path again where permission
// was refused tells a closed folder from a file that may not be changed.
FileProblem openProblem(const QString &path, const QByteArray &name, int error, Purpose purpose)
{
    const bool saving = purpose == Purpose::Save;
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        // Qt turns bytes that are not UTF-8 into replacement characters, which then name no file.
        return FileProblem::of(path.contains(QChar::ReplacementCharacter) ? Kind::NameNotText : Kind::Missing);
    case EISDIR:
        return FileProblem::of(Kind::Folder);
    case EACCES: {
        struct stat st {};
        if (::stat(name.constData(), &st) != 0)
            return FileProblem::of(Kind::FolderClosed);
        if (!saving)
            return FileProblem::of(Kind::ReadDenied);
        return FileProblem::of((st.st_mode & S_IWUSR) ? Kind::ChangeDenied : Kind::ReadOnly);
    }
    case EPERM:
        if (saving)
            return FileProblem::of(Kind::Immutable);
        break;
    case EROFS:
        return FileProblem::of(Kind::ReadOnlyDisk);
    case ETXTBSY:
        return FileProblem::of(Kind::RunningProgram);
    default:
        break;
    }
    return FileProblem::of(Kind::CannotOpen, error);
}

// What keeps something that exists from being a save state at all.
FileProblem kindProblem(const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        return FileProblem::of(Kind::Folder);
    if (!S_ISREG(st.st_mode))
        return FileProblem::of(Kind::NotRegular);
    return {};
}

// A write that stopped short without an error: the file-size limit cuts
// writes that cross it, here a write that would end at `end`.
FileProblem shortWrite(qint64 written, qint64 length, qint64 end)
{
    rlimit limit{};
    FileProblem problem = FileProblem::of(Kind::ShortWrite);
    problem.written = written;
    problem.size = length;
    problem.overSizeLimit = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                            && limit.rlim_cur < rlim_t(end);
    return problem;
}

// Where the file system cannot lock at all (an NFS mount without its lock
// service, some FUSE file systems), no other program can hold a lock there either.
bool noLocksHere(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL; }

bool heldByAnother(int error) { return error == EWOULDBLOCK || error == EAGAIN || error == EACCES; }

// Other programs' locks are honoured: both kinds, since a program may use either.
// A save locks for writing, a load for reading, so a load never sees a save half done.
FileProblem takeLocks(int fd, Purpose purpose)
{
    const bool saving = purpose == Purpose::Save;
    int error = ::flock(fd, (saving ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0 ? 0 : errno;
    if (error == 0 || noLocksHere(error)) {
        struct flock whole {};
        whole.l_type = saving ? F_WRLCK : F_RDLCK;
        whole.l_whence = SEEK_SET;  // start 0 and length 0: the whole file
        error = ::fcntl(fd, F_OFD_SETLK, &whole) == 0 ? 0 : errno;
    }
    if (error == 0 || noLocksHere(error))
        return {};
    return heldByAnother(error) ? FileProblem::of(Kind::InUse) : FileProblem::of(Kind::CannotLock, error);
}

// Opens and locks the file; returns the descriptor, or -1 with `problem` set.
int openLocked(const QString &path, Purpose purpose, FileProblem &problem)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Devices and pipes are refused unopened: opening one can have effects of its own.
    if (::stat(name.constData(), &st) == 0) {
        problem = kindProblem(st);
        if (!problem.ok())
            return -1;
    }
    const int flags = (purpose == Purpose::Save ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int fd = ::open(name.constData(), flags);
    if (fd < 0) {
        problem = openProblem(path, name, errno, purpose);
        return -1;
    }
    if (::fstat(fd, &st) != 0)
        problem = FileProblem::of(Kind::CannotCheck, errno);
    else
        problem = kindProblem(st);
    // Non-blocking only so that a pipe put in its place could not hang the open.
    if (problem.ok()) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
            problem = FileProblem::of(Kind::CannotSetUp, errno);
    }
    // Checked on the bit itself: for root, open() ignores it and would write anyway.
    if (problem.ok() && purpose == Purpose::Save && !(st.st_mode & S_IWUSR))
        problem = FileProblem::of(Kind::ReadOnly);
    if (problem.ok())
        problem = takeLocks(fd, purpose);
    if (!problem.ok()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads the bytes the fields span in a ZSNES save state. A read that ends
// early shows a file too short, also where the size the system gives is wrong.
FileProblem readZsnesRun(int fd, char *run)
{
    const formats::FileRead read = formats::readFully(fd, kZsnesRunStart, run, kRunLength);
    if (read.error)
        return FileProblem::of(Kind::CannotRead, read.error);
    if (read.got < kRunLength) {
        struct stat st {};
        FileProblem problem = FileProblem::of(Kind::TooShort);
        problem.size = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : kZsnesRunStart + read.got;
        return problem;
    }
    return {};
}

FileProblem readRun(int fd, const formats::SaveState &state, char *run)
{
    return state.zsnes() ? readZsnesRun(fd, run) : FileProblem::worded(state.read(state.wram() + kRunStart, run, kRunLength));
}

// By default a write past the file-size limit kills the process; ignored, it
// fails with EFBIG and the user is told. Scoped, so the rest of the program
// keeps the disposition it had.
class FileSizeSignalIgnored final {
public:
    FileSizeSignalIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &previous_);
    }
    ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &previous_, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored &) = delete;
    FileSizeSignalIgnored &operator=(const FileSizeSignalIgnored &) = delete;

private:
    struct sigaction previous_ {};
};

// Puts back bytes of the run as they were and syncs them; true when both worked.
bool restore(int fd, const QByteArray &old, qint64 runOffset)
{
    return ::pwrite(fd, old.constData(), std::size_t(old.size()), off_t(runOffset)) == old.size() && ::fdatasync(fd) == 0;
}

FileLeft left(bool restored) { return restored ? FileLeft::AsItWas : FileLeft::MaybeChanged; }

// Recognises the format of the file open as `path` and reads the run of its fields.
FileProblem locateAndRead(int fd, const QString &path, formats::SaveState &state, char *run)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return FileProblem::of(Kind::CannotRead, errno);
    state = formats::SaveState::open(fd, qint64(st.st_size), path);
    FileProblem problem = FileProblem::worded(state.problem());
    if (problem.ok())
        problem = readRun(fd, state, run);
    return problem;
}

// Whether a rewritten copy could take the file's place and stay the same
// file; `realName` gets the file's path with links resolved.
FileProblem checkRewrite(int fd, const QString &path, QByteArray &realName)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return FileProblem::of(Kind::CannotRead, errno);
    char *resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return FileProblem::of(Kind::CannotRead, errno);
    realName = resolved;
    std::free(resolved);
    // The name must still lead to the file that is open and locked: the
    // rename replaces whatever the name leads to now.
    struct stat named {};
    if (::stat(realName.constData(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino)
        return FileProblem::of(Kind::ChangedWhileOpen);
    FileProblem problem;
    problem.refusal = replaceRefusal(realName, st);
    if (problem.refusal != ReplaceRefusal::None)
        problem.kind = Kind::RewriteRefused;
    return problem;
}

} // namespace

ReadResult readFields(const QString &path)
{
    ReadResult result;
    FileProblem problem;
    const int fd = openLocked(path, Purpose::Load, problem);
    if (fd < 0) {
        result.error = fileMessage(path, Purpose::Load, problem);
        return result;
    }
    formats::SaveState format;
    char run[kRunLength];
    problem = locateAndRead(fd, path, format, run);
    ::close(fd);  // only read from: nothing a failed close could lose
    if (!problem.ok())
        result.error = fileMessage(path, Purpose::Load, problem);
    else
        result.values = fieldsAt(run, kRunStart);
    return result;
}

SaveTarget::SaveTarget(const QString &path)
    : path_(path)
    , format_(std::make_unique<formats::SaveState>())
{
    FileProblem problem;
    fd_ = openLocked(path, Purpose::Save, problem);
    if (fd_ >= 0) {
        char run[kRunLength];
        problem = locateAndRead(fd_, path, *format_, run);
        if (problem.ok() && format_->compressed())
            problem = checkRewrite(fd_, path, realName_);
        if (!problem.ok())
            close();
    }
    if (!problem.ok())
        refusal_ = fileMessage(path, Purpose::Save, problem);
}

SaveTarget::~SaveTarget()
{
    close();
}

void SaveTarget::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

QString SaveTarget::write(const FieldValues &values)
{
    if (fd_ < 0)
        return refusal_.isEmpty() ? fileMessage(path_, Purpose::Save, FileProblem::of(Kind::NoLongerOpen)) : refusal_;
    if (format_->compressed())
        return rewrite(values);

    // Read again at the last moment, under the lock: bytes between the fields stay as they are now.
    QByteArray before(kRunLength, Qt::Uninitialized);
    FileProblem problem = readRun(fd_, *format_, before.data());
    if (!problem.ok()) {
        close();
        return fileMessage(path_, Purpose::Save, problem, FileLeft::AsItWas);
    }
    QByteArray after = before;
    putFieldsAt(after.data(), kRunStart, values);

    const qint64 at = format_->wram() + kRunStart;
    const FileSizeSignalIgnored ignored;
    const ssize_t written = ::pwrite(fd_, after.constData(), std::size_t(kRunLength), off_t(at));
    if (written != kRunLength) {
        problem = written < 0 ? FileProblem::of(Kind::WriteFailed, errno) : shortWrite(written, kRunLength, at + kRunLength);
        const bool restored = written <= 0 || restore(fd_, before.left(int(written)), at);
        close();
        return fileMessage(path_, Purpose::Save, problem, left(restored));
    }
    if (::fdatasync(fd_) != 0) {
        problem = FileProblem::of(Kind::WriteFailed, errno);
        const bool restored = restore(fd_, before, at);
        close();
        return fileMessage(path_, Purpose::Save, problem, left(restored));
    }
    const int fd = fd_;
    fd_ = -1;
    // Some network file systems report a failed write only here.
    if (::close(fd) != 0)
        return fileMessage(path_, Purpose::Save, FileProblem::of(Kind::WriteFailed, errno), FileLeft::MaybeChanged);
    return {};
}

QString SaveTarget::rewrite(const FieldValues &values)
{
    // Read again at the last moment, under the lock, as the in-place save
    // reads again; walked again only where another program changed it.
    bool same = false;
    FileProblem problem = FileProblem::worded(format_->unchanged(fd_, same));
    formats::SaveState changed;
    const formats::SaveState &now = same ? *format_ : changed;
    QByteArray run(kRunLength, Qt::Uninitialized);
    if (problem.ok())
        problem = same ? readRun(fd_, *format_, run.data()) : locateAndRead(fd_, path_, changed, run.data());
    if (problem.ok() && !now.compressed())
        problem = FileProblem::of(Kind::ChangedWhileOpen);
    // A link made or a mode changed since the check would make the rename lose it.
    if (problem.ok())
        problem = checkRewrite(fd_, path_, realName_);
    QByteArray file;
    if (problem.ok()) {
        putFieldsAt(run.data(), kRunStart, values);
        problem = FileProblem::worded(now.rewritten(now.wram() + kRunStart, run, file));
    }
    struct stat st {};
    if (problem.ok() && ::fstat(fd_, &st) != 0)
        problem = FileProblem::of(Kind::CannotRead, errno);
    if (!problem.ok()) {
        close();
        return fileMessage(path_, Purpose::Save, problem, FileLeft::AsItWas);
    }
    const FileSizeSignalIgnored ignored;
    problem.failure = replaceFile(fd_, st, realName_, file);
    close();  // only now: the locks held the old file until the new one took its place
    if (problem.failure.ok())
        return {};
    problem.kind = Kind::ReplaceFailed;
    problem.size = file.size();
    return fileMessage(path_, Purpose::Save, problem, left(!problem.failure.fileReplaced()));
}

QString checkSaveTarget(const QString &path)
{
    return SaveTarget(path).refusal();
}

QString writeFields(const QString &path, const FieldValues &values)
{
    SaveTarget target(path);
    if (!target.refusal().isEmpty())
        return target.refusal();
    return target.write(values);
}

} // namespace savestate
