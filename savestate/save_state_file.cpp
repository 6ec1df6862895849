#include "savestate/save_state_file.h"

#include "savestate/field_codec.h"
#include "savestate/file_replace.h"
#include "savestate/save_state_format.h"

#include <QDir>
#include <QFile>
#include <QLocale>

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
// Within one page a write is never torn by a process killed in its middle.
static_assert(kZsnesRunStart / 4096 == (kMinimumFileSize - 1) / 4096, "the fields must lie in one 4 KiB page");

enum class Purpose { Load, Save };

QString quoted(const QString &path) { return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"'); }

QString loadError(const QString &path, const QString &problem)
{
    return QStringLiteral("Could not load %1: %2.").arg(quoted(path), problem);
}

QString saveError(const QString &path, const QString &problem)
{
    return QStringLiteral("Could not save %1: %2.").arg(quoted(path), problem);
}

QString words(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString tooShort(qint64 size)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    if (size >= kMinimumFileSize) {
        // The size claimed more than reading found: the file shrank, or the system misreports it.
        return QStringLiteral("it ends too soon for a save state (at least %1 bytes)")
            .arg(english.toString(kMinimumFileSize));
    }
    return QStringLiteral("it is only %1 %2 long, too short for a save state (at least %3 bytes)")
        .arg(english.toString(size), size == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"),
             english.toString(kMinimumFileSize));
}

QString cannotRead(int error) { return QStringLiteral("it cannot be read (%1)").arg(words(error)); }

QString inUse() { return QStringLiteral("another program is using the file; close it there and try again"); }

QString cannotLock(int error)
{
    return QStringLiteral("it cannot be locked against other programs (%1)").arg(words(error));
}

// What keeps something that exists from being a save state at all, or an empty string.
QString kindProblem(const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("it is a folder, not a file");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is not a regular file");
    return {};
}

// Why open() refused the path, in a user's words.
QString openProblem(const QString &path, const QByteArray &name, int error, Purpose purpose)
{
    const bool saving = purpose == Purpose::Save;
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        // Qt turns bytes that are not UTF-8 into replacement characters, which then name no file.
        if (path.contains(QChar::ReplacementCharacter))
            return QStringLiteral("its name cannot be read (it is not valid UTF-8 text); rename the file and try again");
        return saving ? QStringLiteral("the file no longer exists") : QStringLiteral("the file does not exist");
    case EISDIR:
        return QStringLiteral("it is a folder, not a file");
    case EACCES: {
        struct stat st {};
        if (::stat(name.constData(), &st) != 0)
            return QStringLiteral("you do not have permission to open the folder it is in");
        if (!saving)
            return QStringLiteral("you do not have permission to read it");
        return (st.st_mode & S_IWUSR) ? QStringLiteral("you do not have permission to change it")
                                      : QStringLiteral("the file is read-only");
    }
    case EPERM:
        if (saving)
            return QStringLiteral("the system protects it against changes (it may be marked immutable or append-only)");
        break;
    case EROFS:
        return QStringLiteral("the disk or folder it is on is read-only");
    case ETXTBSY:
        return QStringLiteral("it is a program that is running");
    default:
        break;
    }
    return saving ? QStringLiteral("it cannot be opened for reading and writing (%1)").arg(words(error))
                  : cannotRead(error);
}

QString writeProblem(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("the disk is full");
    case EDQUOT:
        return QStringLiteral("your disk quota is used up");
    case EFBIG:
        return QStringLiteral("the file reaches beyond the file-size limit this program runs under");
    case EIO:
        return QStringLiteral("the disk reported an error (%1)").arg(words(error));
    default:
        return words(error);
    }
}

// A write that stopped short without an error: the file-size limit cuts
// writes that cross it, here a write that would end at `end`.
QString shortWriteProblem(qint64 written, qint64 length, qint64 end)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < rlim_t(end))
        return writeProblem(EFBIG);
    return QStringLiteral("only %1 of %2 bytes could be written").arg(written).arg(length);
}

// Where the file system cannot lock at all (an NFS mount without its lock
// service, some FUSE file systems), no other program can hold a lock there either.
bool noLocksHere(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL; }

bool heldByAnother(int error) { return error == EWOULDBLOCK || error == EAGAIN || error == EACCES; }

// Other programs' locks are honoured: both kinds, since a program may use either.
// A save locks for writing, a load for reading, so a load never sees a save half done.
QString lockProblem(int fd, Purpose purpose)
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
    return heldByAnother(error) ? inUse() : cannotLock(error);
}

// Opens and locks the file; returns the descriptor, or -1 with `problem` set.
int openLocked(const QString &path, Purpose purpose, QString &problem)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Devices and pipes are refused unopened: opening one can have effects of its own.
    if (::stat(name.constData(), &st) == 0) {
        problem = kindProblem(st);
        if (!problem.isEmpty())
            return -1;
    }
    const int flags = (purpose == Purpose::Save ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int fd = ::open(name.constData(), flags);
    if (fd < 0) {
        problem = openProblem(path, name, errno, purpose);
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        problem = QStringLiteral("its kind and size cannot be checked (%1)").arg(words(error));
    } else {
        problem = kindProblem(st);
    }
    // Non-blocking only so that a pipe put in its place could not hang the open.
    if (problem.isEmpty()) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
            const int error = errno;
            problem = QStringLiteral("the system refused to set up the opened file (%1)").arg(words(error));
        }
    }
    // Checked on the bit itself: for root, open() ignores it and would write anyway.
    if (problem.isEmpty() && purpose == Purpose::Save && !(st.st_mode & S_IWUSR))
        problem = QStringLiteral("the file is read-only");
    if (problem.isEmpty())
        problem = lockProblem(fd, purpose);
    if (!problem.isEmpty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads the bytes the fields span in a ZSNES save state. A read that ends
// early shows a file too short, also where the size the system gives is wrong.
QString readZsnesRun(int fd, char *run)
{
    qint64 got = 0;
    while (got < kRunLength) {
        const ssize_t n = ::pread(fd, run + got, std::size_t(kRunLength - got), off_t(kZsnesRunStart + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return cannotRead(errno);
        if (n == 0) {
            struct stat st {};
            return tooShort(::fstat(fd, &st) == 0 ? qint64(st.st_size) : kZsnesRunStart + got);
        }
        got += n;
    }
    return {};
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

QString afterWrite(bool restored)
{
    return restored ? QStringLiteral(" The file was left as it was.")
                    : QStringLiteral(" The file may have been changed; load it again to check it.");
}

// Recognises the format of the open file and reads the run of its fields.
QString locateAndRead(int fd, SaveStateFormat &format, char *run)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return cannotRead(errno);
    QString problem = format.locate(fd, qint64(st.st_size));
    if (problem.isEmpty())
        problem = format.isZsnes() ? readZsnesRun(fd, run) : format.readRun(run);
    return problem;
}

// A compressed save state is saved as a new file put in the old one's place.
QString rewriteNeeds() { return QStringLiteral("a compressed save state is saved as a new file put in its place"); }

// Why a rewritten copy could not take the file's place and stay the same file,
// or an empty string; `realName` gets the file's path with links resolved.
QString rewriteProblem(int fd, const QString &path, QByteArray &realName)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return cannotRead(errno);
    char *resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return cannotRead(errno);
    realName = resolved;
    std::free(resolved);
    switch (replaceRefusal(realName, st)) {
    case ReplaceRefusal::None:
        return {};
    case ReplaceRefusal::HardLinks:
        return QStringLiteral("it has more than one name (hard links), and %1, which only this name would show; "
                              "copy it to a file of its own and save that").arg(rewriteNeeds());
    case ReplaceRefusal::Owner:
        return QStringLiteral("it belongs to another user or group, and %1, which would belong to you; "
                              "save it as the file's owner").arg(rewriteNeeds());
    case ReplaceRefusal::Folder:
        return QStringLiteral("you may not create files in the folder it is in, and %1; "
                              "allow new files there, or move the file to a folder of yours").arg(rewriteNeeds());
    case ReplaceRefusal::StickyFolder:
        return QStringLiteral("the folder it is in lets only a file's owner replace it, and %1; "
                              "save it as the file's owner").arg(rewriteNeeds());
    }
    return {};
}

QString replaceProblem(const ReplaceFailure &failure, qint64 size)
{
    const QString why = words(failure.error);
    switch (failure.step) {
    case ReplaceFailure::Create:
        if (failure.error == ENOSPC || failure.error == EDQUOT)
            return writeProblem(failure.error);
        return QStringLiteral("a new file cannot be created beside it (%1)").arg(why);
    case ReplaceFailure::Write:
        return failure.error ? writeProblem(failure.error) : shortWriteProblem(0, size, size);
    case ReplaceFailure::Owner:
        return QStringLiteral("the new file cannot be given the file's owner (%1)").arg(why);
    case ReplaceFailure::Mode:
        return QStringLiteral("the new file cannot be given the file's permissions (%1)").arg(why);
    case ReplaceFailure::Attribute:
        return QStringLiteral("the new file cannot be given the extended attribute %1 (%2)")
            .arg(QString::fromLocal8Bit(failure.attribute), why);
    case ReplaceFailure::Sync:
    case ReplaceFailure::Close:
        return writeProblem(failure.error);
    case ReplaceFailure::Rename:
        return QStringLiteral("the new file cannot be put in its place (%1)").arg(why);
    case ReplaceFailure::FolderSync:
        return QStringLiteral("the folder it is in could not be synced to the disk (%1)").arg(why);
    case ReplaceFailure::None:
        break;
    }
    return why;
}

} // namespace

ReadResult readFields(const QString &path)
{
    ReadResult result;
    QString problem;
    const int fd = openLocked(path, Purpose::Load, problem);
    if (fd < 0) {
        result.error = loadError(path, problem);
        return result;
    }
    SaveStateFormat format;
    char run[kRunLength];
    problem = locateAndRead(fd, format, run);
    ::close(fd);  // only read from: nothing a failed close could lose
    if (!problem.isEmpty())
        result.error = loadError(path, problem);
    else
        result.values = fieldsAt(run, kRunStart);
    return result;
}

SaveTarget::SaveTarget(const QString &path)
    : path_(path)
    , format_(std::make_unique<SaveStateFormat>())
{
    QString problem;
    fd_ = openLocked(path, Purpose::Save, problem);
    if (fd_ >= 0) {
        char run[kRunLength];
        problem = locateAndRead(fd_, *format_, run);
        if (problem.isEmpty() && format_->compressed())
            problem = rewriteProblem(fd_, path, realName_);
        if (!problem.isEmpty())
            close();
    }
    if (!problem.isEmpty())
        refusal_ = saveError(path, problem);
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
        return refusal_.isEmpty() ? saveError(path_, QStringLiteral("the file is no longer open")) : refusal_;
    if (format_->compressed())
        return rewrite(values);

    // Read again at the last moment, under the lock: bytes between the fields stay as they are now.
    QByteArray before(kRunLength, Qt::Uninitialized);
    QString problem = format_->isZsnes() ? readZsnesRun(fd_, before.data()) : format_->readRun(before.data());
    if (!problem.isEmpty()) {
        close();
        return saveError(path_, problem) + afterWrite(true);
    }
    QByteArray after = before;
    putFieldsAt(after.data(), kRunStart, values);

    const qint64 at = format_->runOffset();
    const FileSizeSignalIgnored ignored;
    const ssize_t written = ::pwrite(fd_, after.constData(), std::size_t(kRunLength), off_t(at));
    if (written != kRunLength) {
        problem = written < 0 ? writeProblem(errno) : shortWriteProblem(written, kRunLength, at + kRunLength);
        const bool restored = written <= 0 || restore(fd_, before.left(int(written)), at);
        close();
        return saveError(path_, problem) + afterWrite(restored);
    }
    if (::fdatasync(fd_) != 0) {
        problem = writeProblem(errno);
        const bool restored = restore(fd_, before, at);
        close();
        return saveError(path_, problem) + afterWrite(restored);
    }
    const int fd = fd_;
    fd_ = -1;
    // Some network file systems report a failed write only here.
    if (::close(fd) != 0)
        return saveError(path_, writeProblem(errno)) + afterWrite(false);
    return {};
}

QString SaveTarget::rewrite(const FieldValues &values)
{
    // Read again at the last moment, under the lock, as the in-place save
    // reads again; walked again only where another program changed it.
    bool same = false;
    QString problem = format_->unchanged(fd_, same);
    SaveStateFormat changed;
    const SaveStateFormat &now = same ? *format_ : changed;
    QByteArray run(kRunLength, Qt::Uninitialized);
    if (problem.isEmpty())
        problem = same ? format_->readRun(run.data()) : locateAndRead(fd_, changed, run.data());
    if (problem.isEmpty() && !now.compressed())
        problem = QStringLiteral("it changed while it was open; load it again");
    // A link made or a mode changed since the check would make the rename lose it.
    if (problem.isEmpty())
        problem = rewriteProblem(fd_, path_, realName_);
    QByteArray file;
    if (problem.isEmpty()) {
        putFieldsAt(run.data(), kRunStart, values);
        problem = now.rewritten(run, file);
    }
    struct stat st {};
    if (problem.isEmpty() && ::fstat(fd_, &st) != 0)
        problem = cannotRead(errno);
    if (!problem.isEmpty()) {
        close();
        return saveError(path_, problem) + afterWrite(true);
    }
    const FileSizeSignalIgnored ignored;
    const ReplaceFailure failure = replaceFile(fd_, st, realName_, file);
    close();  // only now: the locks held the old file until the new one took its place
    if (failure.ok())
        return {};
    return saveError(path_, replaceProblem(failure, file.size())) + afterWrite(!failure.fileReplaced());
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
