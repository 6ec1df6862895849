#include "formats/byte_source.h"

#include <QLocale>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace formats {

QString FileSource::read(qint64 offset, char *out, qint64 length) const
{
    qint64 got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd_, out + got, std::size_t(length - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return QStringLiteral("it cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0)
            return QStringLiteral("it ends before %1 bytes, sooner than its size said").arg(grouped(offset + length));
        got += n;
    }
    return {};
}

QString MemorySource::read(qint64 offset, char *out, qint64 length) const
{
    Q_ASSERT(offset >= 0 && length >= 0 && offset + length <= bytes_.size());
    std::memcpy(out, bytes_.constData() + offset, std::size_t(length));
    return {};
}

quint32 le32(const char *bytes)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(bytes[i]);
    return value;
}

quint64 le64(const char *bytes)
{
    return quint64(le32(bytes)) | (quint64(le32(bytes + 4)) << 32);
}

QString readHeader(const ByteSource &source, qint64 offset, char *out, int length,
                   QString (*problem)(const QString &what))
{
    if (source.size() - offset < length) {
        return problem(offset == 0
                           ? QStringLiteral("it ends within its header")
                           : QStringLiteral("it ends within the header of a block, at byte %1").arg(grouped(offset)));
    }
    return source.read(offset, out, length);
}

QString grouped(qint64 n)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n);
}

} // namespace formats
