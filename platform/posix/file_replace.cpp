#include "platform/file_replace.h"

#include "platform/posix/file_size_signal.h"

#include <QFile>
#include <QList>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

int fdOf(const NativeFile &file) { return int(file.handle()); }

constexpr long kBriefHoldMilliseconds = 2000;

QByteArray folderOf(const QByteArray &name)
{
    const int slash = name.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
}

bool inGroup(gid_t gid)
{
    if (gid == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(std::size_t(count > 0 ? count : 0));
    const int got = count > 0 ? ::getgroups(count, groups.data()) : 0;
    for (int i = 0; i < got; ++i) {
        if (groups[std::size_t(i)] == gid)
            return true;
    }
    return false;
}

ReplaceRefusal refusalFor(const QByteArray &name, const struct stat &st)
{
    if (st.st_nlink > 1)
        return ReplaceRefusal::HardLinks;
    const uid_t me = ::geteuid();
    if (me != 0 && (st.st_uid != me || !inGroup(st.st_gid)))
        return ReplaceRefusal::Owner;
    // A folder that lets only owners replace their files (the sticky bit)
    // needs no check of its own: the owner, or root, is all the above lets through.
    if (::access(folderOf(name).constData(), W_OK | X_OK) != 0)
        return ReplaceRefusal::Folder;
    return ReplaceRefusal::None;
}

// A list or value of extended attributes, read whole however long it is.
template <typename Read>
bool readGrowing(QByteArray &out, Read read)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0)
            return false;
        out.resize(int(size));
        const ssize_t got = read(out.data(), std::size_t(out.size()));
        if (got >= 0) {
            out.resize(int(got));
            return true;
        }
        if (errno != ERANGE)
            return false;  // ERANGE: it grew in between; ask again
    }
    return false;
}

bool notSupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

ReplaceFailure failed(ReplaceFailure::Step step, int error, const QByteArray &attribute = {})
{
    ReplaceFailure failure;
    failure.step = step;
    failure.error = {error};
    failure.attribute = attribute;
    return failure;
}

ReplaceFailure copyAttributes(int from, int to)
{
    QByteArray names;
    if (!readGrowing(names, [from](char *buf, std::size_t n) { return ::flistxattr(from, buf, n); })) {
        if (!notSupported(errno))
            return failed(ReplaceFailure::Attributes, errno);
        names.clear();  // a file system without extended attributes: none to keep
    }
    const QList<QByteArray> kept = names.split('\0');
    bool keepsAny = false;
    for (const QByteArray &attribute : kept) {
        if (attribute.isEmpty())
            continue;
        keepsAny = true;
        QByteArray value;
        const char *key = attribute.constData();
        if (!readGrowing(value, [from, key](char *buf, std::size_t n) { return ::fgetxattr(from, key, buf, n); })
            || ::fsetxattr(to, key, value.constData(), std::size_t(value.size()), 0) != 0)
            return failed(ReplaceFailure::Attribute, errno, attribute);
    }
    // A new file may inherit attributes the old one lacks, as an ACL from the folder's default ACL.
    QByteArray inherited;
    if (!readGrowing(inherited, [to](char *buf, std::size_t n) { return ::flistxattr(to, buf, n); })) {
        // Where the new file can have none, it has none the old one lacks.
        if (!keepsAny && notSupported(errno))
            return {};
        return failed(ReplaceFailure::Attributes, errno);
    }
    for (const QByteArray &attribute : inherited.split('\0')) {
        if (!attribute.isEmpty() && !kept.contains(attribute) && ::fremovexattr(to, attribute.constData()) != 0)
            return failed(ReplaceFailure::Attribute, errno, attribute);
    }
    return {};
}

ReplaceFailure writeAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(ReplaceFailure::Write, errno);
        if (n == 0)
            return failed(ReplaceFailure::Write, 0);
        done += n;
    }
    return {};
}

// Everything up to the rename; the temporary file stays open in `temp`.
ReplaceFailure prepare(int fd, const struct stat &st, int temp, const QByteArray &bytes)
{
    ReplaceFailure failure = writeAll(temp, bytes);
    if (!failure.ok())
        return failure;
    // Owner, group and mode are kept, not set: a file system without them
    // (FAT) refuses fchown and fchmod, yet gives every file the same ones.
    struct stat made {};
    if (::fstat(temp, &made) != 0)
        return failed(ReplaceFailure::Owner, errno);
    const bool otherOwner = made.st_uid != st.st_uid;
    const bool otherGroup = made.st_gid != st.st_gid;
    if ((otherOwner || otherGroup)
        && ::fchown(temp, otherOwner ? st.st_uid : uid_t(-1), otherGroup ? st.st_gid : gid_t(-1)) != 0)
        return failed(ReplaceFailure::Owner, errno);
    // Owner first: a change of owner clears set-user-ID bits that the mode then restores.
    if ((otherOwner || otherGroup || (made.st_mode & 07777) != (st.st_mode & 07777))
        && ::fchmod(temp, st.st_mode & 07777) != 0)
        return failed(ReplaceFailure::Mode, errno);
    // After the mode: the ACL, an attribute of its own, sets the group bits as they were.
    failure = copyAttributes(fd, temp);
    if (!failure.ok())
        return failure;
    if (::fsync(temp) != 0)
        return failed(ReplaceFailure::Sync, errno);
    return {};
}

// A FUSE or SMB mount may refuse a rename for a moment with EBUSY while
// another program (a sync client, a scanner on the server) has the file open;
// that is waited out for about two seconds in all, in growing steps.
bool renamed(const QByteArray &from, const QByteArray &to)
{
    long waited = 0;
    for (long step = 10;; step *= 2) {
        if (::rename(from.constData(), to.constData()) == 0)
            return true;
        if (errno != EBUSY || waited >= kBriefHoldMilliseconds)
            return false;
        const long pause = std::min(step, kBriefHoldMilliseconds - waited);
        const struct timespec wait {pause / 1000, (pause % 1000) * 1000000L};
        ::nanosleep(&wait, nullptr);
        waited += pause;
    }
}

} // namespace

ReplacePlan planReplace(const NativeFile &file, const QString &path)
{
    ReplacePlan plan;
    struct stat st {};
    if (::fstat(fdOf(file), &st) != 0) {
        plan.error = {errno};
        return plan;
    }
    char *resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved) {
        plan.error = {errno};
        return plan;
    }
    const QByteArray realName = resolved;
    std::free(resolved);
    plan.target = QFile::decodeName(realName);
    // The name must still lead to the file that is open and locked: the
    // rename replaces whatever the name leads to now.
    struct stat named {};
    if (::stat(realName.constData(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
        plan.nameMoved = true;
        return plan;
    }
    plan.refusal = refusalFor(realName, st);
    return plan;
}

ReplaceFailure replaceFile(const NativeFile &file, const ReplacePlan &plan, const QByteArray &bytes)
{
    const FileSizeSignalIgnored ignored;
    // What the copy is to be given of the file, asked before anything is made.
    struct stat st {};
    if (::fstat(fdOf(file), &st) != 0)
        return failed(ReplaceFailure::Owner, errno);
    const QByteArray name = QFile::encodeName(plan.target);
    const QByteArray folder = folderOf(name);
    QByteArray temp = folder + '/' + kReplacementPrefix + "XXXXXX";
    // mkostemp opens with O_EXCL: never a file that someone else put there.
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0)
        return failed(ReplaceFailure::Create, errno);
    ReplaceFailure failure = prepare(fdOf(file), st, out, bytes);
    if (::close(out) != 0 && failure.ok())
        failure = failed(ReplaceFailure::Close, errno);
    if (failure.ok() && !renamed(temp, name))
        failure = failed(ReplaceFailure::Rename, errno);
    if (!failure.ok()) {
        // The file is still at its name: the copy holds nothing it needs.
        if (::unlink(temp.constData()) != 0 && errno != ENOENT) {
            failure.leftBeside = QFile::decodeName(temp);
            failure.leftError = {errno};
        }
        return failure;
    }
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0)
        failure = failed(ReplaceFailure::FolderSync, errno);
    if (dir >= 0)
        ::close(dir);
    return failure;
}

} // namespace platform
