/*
 * Mounts a small tmpfs for the object's lifetime and uses up or frees its blocks. A failed mount
 * is kept as text in whyNot_, which also tells the destructor whether there is anything to
 * unmount.
 */
#include "tests/support/small_disk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

SmallDisk::SmallDisk(const QString &folder)
    : folder_(folder)
{
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") != 0)
        whyNot_ = QStringLiteral("cannot mount a small file system (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

SmallDisk::~SmallDisk()
{
    // Unmounting without a mount of our own could detach another one on that folder. MNT_DETACH
    // works even while files there are still open.
    if (whyNot_.isEmpty())
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

bool SmallDisk::fill() const
{
    // O_EXCL makes a second call fail while the filler exists.
    const int fd = ::open(QFile::encodeName(QDir(folder_).filePath(QStringLiteral("filler"))).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray chunk(4096, 'f');
    while (::write(fd, chunk.constData(), std::size_t(chunk.size())) == chunk.size()) {
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

bool SmallDisk::punchHole(const QString &path, qint64 offset)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Rounds down to the page start: offset 5000 gives 4096.
    const off_t page = off_t(offset) / 4096 * 4096;
    const bool punched = ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, page, 4096) == 0;
    ::close(fd);
    return punched;
}
