#include "platform/native_file.h"

#include "platform/posix/file_size_signal.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

int fdOf(const NativeFile &file) { return int(file.handle()); }

OpenFailure refused(OpenRefusal refusal, int error = 0) { return {refusal, {error}, {}}; }

// Why open() refused the path. Looking at the path again where permission
// was refused tells a closed folder from a file that may not be changed.
OpenFailure openProblem(const QString &path, const QByteArray &name, int error, Purpose purpose)
{
    const bool saving = purpose == Purpose::Save;
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        // Qt turns bytes that are not UTF-8 into replacement characters, which then name no file.
        return refused(path.contains(QChar::ReplacementCharacter) ? OpenRefusal::NameNotText : OpenRefusal::Missing);
    case EISDIR:
        return refused(OpenRefusal::Folder);
    case EACCES: {
        struct stat st {};
        if (::stat(name.constData(), &st) != 0)
            return refused(OpenRefusal::FolderClosed);
        if (!saving)
            return refused(OpenRefusal::ReadDenied);
        return refused((st.st_mode & S_IWUSR) ? OpenRefusal::ChangeDenied : OpenRefusal::ReadOnly);
    }
    case EPERM:
        if (saving)
            return refused(OpenRefusal::Immutable);
        break;
    case EROFS:
        return refused(OpenRefusal::ReadOnlyDisk);
    case ETXTBSY:
        return refused(OpenRefusal::RunningProgram);
    default:
        break;
    }
    return refused(OpenRefusal::CannotOpen, error);
}

// What keeps something that exists from being a save state at all.
OpenFailure kindProblem(const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        return refused(OpenRefusal::Folder);
    if (!S_ISREG(st.st_mode))
        return refused(OpenRefusal::NotRegular);
    return {};
}

// Where the file system cannot lock at all (an NFS mount without its lock
// service, some FUSE file systems), no other program can hold a lock there either.
bool noLocksHere(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL; }

bool heldByAnother(int error) { return error == EWOULDBLOCK || error == EAGAIN || error == EACCES; }

// Other programs' locks are honoured: both kinds, since a program may use either.
OpenFailure takeLocks(int fd, Purpose purpose)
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
    return heldByAnother(error) ? refused(OpenRefusal::InUse) : refused(OpenRefusal::CannotLock, error);
}

} // namespace

NativeFile::~NativeFile()
{
    if (isOpen())
        ::close(int(handle_));
}

NativeFile::NativeFile(NativeFile &&other) noexcept : handle_(other.handle_)
{
    other.handle_ = kClosed;
}

NativeFile &NativeFile::operator=(NativeFile &&other) noexcept
{
    if (this != &other) {
        if (isOpen())
            ::close(int(handle_));
        handle_ = other.handle_;
        other.handle_ = kClosed;
    }
    return *this;
}

NativeFile NativeFile::open(const QString &path, Purpose purpose, OpenFailure &failure)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Devices and pipes are refused unopened: opening one can have effects of its own.
    if (::stat(name.constData(), &st) == 0) {
        failure = kindProblem(st);
        if (!failure.ok())
            return {};
    }
    const int flags = (purpose == Purpose::Save ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    NativeFile file(::open(name.constData(), flags));
    if (file.handle_ < 0) {
        failure = openProblem(path, name, errno, purpose);
        return {};
    }
    const int fd = fdOf(file);
    if (::fstat(fd, &st) != 0)
        failure = refused(OpenRefusal::CannotCheck, errno);
    else
        failure = kindProblem(st);
    // Non-blocking only so that a pipe put in its place could not hang the open.
    if (failure.ok()) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
            failure = refused(OpenRefusal::CannotSetUp, errno);
    }
    // Checked on the bit itself: for root, open() ignores it and would write anyway.
    if (failure.ok() && purpose == Purpose::Save && !(st.st_mode & S_IWUSR))
        failure = refused(OpenRefusal::ReadOnly);
    if (failure.ok())
        failure = takeLocks(fd, purpose);
    if (!failure.ok())
        return {};
    return file;
}

SystemError NativeFile::size(qint64 &size) const
{
    struct stat st {};
    if (::fstat(fdOf(*this), &st) != 0)
        return {errno};
    size = qint64(st.st_size);
    return {};
}

Transfer NativeFile::readAt(qint64 offset, char *out, qint64 length) const
{
    Transfer result;
    while (result.done < length) {
        const ssize_t n = ::pread(fdOf(*this), out + result.done, std::size_t(length - result.done),
                                  off_t(offset + result.done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = {errno};
            break;
        }
        if (n == 0)
            break;
        result.done += n;
    }
    return result;
}

Transfer NativeFile::writeAt(qint64 offset, const char *bytes, qint64 length) const
{
    const FileSizeSignalIgnored ignored;
    const ssize_t n = ::pwrite(fdOf(*this), bytes, std::size_t(length), off_t(offset));
    if (n < 0)
        return {0, {errno}};
    return {qint64(n), {}};
}

SystemError NativeFile::syncData() const
{
    return {::fdatasync(fdOf(*this)) == 0 ? 0 : errno};
}

SystemError NativeFile::close()
{
    if (!isOpen())
        return {};
    const int fd = fdOf(*this);
    handle_ = kClosed;
    return {::close(fd) == 0 ? 0 : errno};
}

bool pastFileSizeLimit(qint64 end)
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < rlim_t(end);
}

} // namespace platform
