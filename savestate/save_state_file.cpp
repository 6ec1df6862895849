#include "savestate/save_state_file.h"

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
#include <cstring>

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

// A write that stopped short without an error: the file-size limit cuts writes that cross it.
QString shortWriteProblem(qint64 written)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && limit.rlim_cur < rlim_t(kMinimumFileSize))
        return writeProblem(EFBIG);
    return QStringLiteral("only %1 of %2 bytes could be written").arg(written).arg(kRunLength);
}

// Other programs' locks are honoured: both kinds, since a program may use either.
// A save locks for writing, a load for reading, so a load never sees a save half done.
QString lockProblem(int fd, Purpose purpose)
{
    const bool saving = purpose == Purpose::Save;
    if (::flock(fd, (saving ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const int error = errno;
        return error == EWOULDBLOCK ? inUse() : cannotLock(error);
    }
    struct flock whole {};
    whole.l_type = saving ? F_WRLCK : F_RDLCK;
    whole.l_whence = SEEK_SET;  // start 0 and length 0: the whole file
    if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        const int error = errno;
        return error == EAGAIN || error == EACCES ? inUse() : cannotLock(error);
    }
    return {};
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
    if (::fstat(fd, &st) != 0)
        problem = cannotRead(errno);
    else
        problem = kindProblem(st);
    // Non-blocking only so that a pipe put in its place could not hang the open.
    if (problem.isEmpty()) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
            problem = cannotRead(errno);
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

// Reads the bytes the fields span. A read that ends early shows a file too
// short, also where the size the system gives is wrong.
QString readRun(int fd, char *run)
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

FieldValues fieldsAt(const char *bytes, int start)
{
    FieldValues values{};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const Field &f = kFields[i];
        quint32 value = 0;
        for (int b = 0; b < f.width; ++b)
            value |= quint32(quint8(bytes[f.offset - start + b])) << (8 * b);
        values[i] = value;
    }
    return values;
}

void putFieldsAt(char *bytes, int start, const FieldValues &values)
{
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const Field &f = kFields[i];
        for (int b = 0; b < f.width; ++b)
            bytes[f.offset - start + b] = char((values[i] >> (8 * b)) & 0xFFu);
    }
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
bool restore(int fd, const QByteArray &old)
{
    return ::pwrite(fd, old.constData(), std::size_t(old.size()), kZsnesRunStart) == old.size() && ::fdatasync(fd) == 0;
}

QString afterWrite(bool restored)
{
    return restored ? QStringLiteral(" The file was left as it was.")
                    : QStringLiteral(" The file may have been changed; load it again to check it.");
}

} // namespace

FieldValues fieldsFromBytes(const QByteArray &bytes)
{
    Q_ASSERT(bytes.size() >= kMinimumFileSize);
    return fieldsAt(bytes.constData() + kZsnesWramOffset, 0);
}

void putFields(QByteArray &bytes, const FieldValues &values)
{
    Q_ASSERT(bytes.size() >= kMinimumFileSize);
    putFieldsAt(bytes.data() + kZsnesWramOffset, 0, values);
}

ReadResult readFields(const QString &path)
{
    ReadResult result;
    QString problem;
    const int fd = openLocked(path, Purpose::Load, problem);
    if (fd < 0) {
        result.error = loadError(path, problem);
        return result;
    }
    char run[kRunLength];
    problem = readRun(fd, run);
    ::close(fd);  // only read from: nothing a failed close could lose
    if (!problem.isEmpty())
        result.error = loadError(path, problem);
    else
        result.values = fieldsAt(run, kRunStart);
    return result;
}

SaveTarget::SaveTarget(const QString &path)
    : path_(path)
{
    QString problem;
    fd_ = openLocked(path, Purpose::Save, problem);
    if (fd_ >= 0) {
        char run[kRunLength];
        problem = readRun(fd_, run);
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

    // Read again at the last moment, under the lock: bytes between the fields stay as they are now.
    QByteArray before(kRunLength, Qt::Uninitialized);
    QString problem = readRun(fd_, before.data());
    if (!problem.isEmpty()) {
        close();
        return saveError(path_, problem) + afterWrite(true);
    }
    QByteArray after = before;
    putFieldsAt(after.data(), kRunStart, values);

    const FileSizeSignalIgnored ignored;
    const ssize_t written = ::pwrite(fd_, after.constData(), std::size_t(kRunLength), kZsnesRunStart);
    if (written != kRunLength) {
        problem = written < 0 ? writeProblem(errno) : shortWriteProblem(written);
        const bool restored = written <= 0 || restore(fd_, before.left(int(written)));
        close();
        return saveError(path_, problem) + afterWrite(restored);
    }
    if (::fdatasync(fd_) != 0) {
        problem = writeProblem(errno);
        const bool restored = restore(fd_, before);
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
