/*
 * Checks each range once in read(), then passes it to the source's own readWithin(), so the file
 * and memory overrides here test no bounds themselves. Failures travel back as text, and an empty
 * string means success. The remaining functions decode header fields already in memory.
 */
#include "formats/byte_source.h"

#include <cstring>

namespace formats {

QString ByteSource::read(qint64 offset, char *out, qint64 length) const
{
    // Subtracting from size() avoids the overflow that offset + length could hit with a huge
    // offset.
    if (offset < 0 || length < 0 || offset > size() - length)
        return QStringLiteral("it ends before %1 bytes").arg(grouped(qMax<qint64>(offset, 0) + qMax<qint64>(length, 0)));
    return readWithin(offset, out, length);
}

QString cannotRead(platform::SystemError error)
{
    return QStringLiteral("it cannot be read (%1)").arg(platform::describe(error));
}

QString FileSource::readWithin(qint64 offset, char *out, qint64 length) const
{
    const platform::Transfer read = file_.readAt(offset, out, length);
    if (read.error.failed())
        return cannotRead(read.error);
    // Reached when the file holds fewer bytes than the size given at construction.
    if (read.done < length)
        return QStringLiteral("it ends before %1 bytes, sooner than its size said").arg(grouped(offset + length));
    return {};
}

QString MemorySource::readWithin(qint64 offset, char *out, qint64 length) const
{
    std::memcpy(out, bytes_.constData() + offset, std::size_t(length));
    return {};
}

bool holdsText(const char *field, int length, const char *text)
{
    const int n = int(std::strlen(text));
    if (n > length || std::memcmp(field, text, std::size_t(n)) != 0)
        return false;
    // Zero filling is required, so "115" does not match a field holding "115.1".
    for (int i = n; i < length; ++i) {
        if (field[i] != 0)
            return false;
    }
    return true;
}

QString shownText(const char *field, int length)
{
    QString shown;
    for (int i = 0; i < length && field[i]; ++i)
        shown += field[i] >= ' ' && field[i] < 127 ? QLatin1Char(field[i]) : QChar(0xFFFD);
    return shown;
}

quint32 le32(const char *bytes)
{
    quint32 value = 0;
    // Starts at the highest byte: 00 00 22 5A gives 0x5A220000. Without the quint8 cast, a byte
    // from 0x80 up could sign-extend over the bytes above it.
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
    // Only this shortfall is worded by `problem`; an error from read() is returned as it is.
    if (source.size() - offset < length) {
        return problem(offset == 0
                           ? QStringLiteral("it ends within its header")
                           : QStringLiteral("it ends within the header of a block, at byte %1").arg(grouped(offset)));
    }
    return source.read(offset, out, length);
}
} // namespace formats
