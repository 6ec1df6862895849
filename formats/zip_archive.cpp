/*
 * Parses a whole ZIP image once, at construction, into entries with absolute offsets, and builds a
 * new image when one stored entry gets other bytes. walk() checks an offset or length against what
 * holds it before reading through it, so data(), dataInPlace() and withData() use the offsets
 * without checking again. A failed walk leaves a problem text and no entries. withData() leaves
 * the object as it was: the image it returns has to be parsed anew to get offsets that fit it.
 */
#include "formats/zip_archive.h"

#include "formats/byte_source.h"
#include "formats/zlib_codec.h"

#include <algorithm>
#include <utility>

namespace formats {

namespace {

constexpr quint32 kLocalSignature = 0x04034B50;
constexpr quint32 kCentralSignature = 0x02014B50;
constexpr quint32 kEndSignature = 0x06054B50;
constexpr quint32 kZip64LocatorSignature = 0x07064B50;
constexpr int kLocalLength = 30;
constexpr int kCentralLength = 46;
constexpr int kEndLength = 22;
constexpr int kZip64LocatorLength = 20;
// The comment's length is a 16-bit field, which bounds how far back walk() has to look for the end
// record.
constexpr qint64 kLongestComment = 65535;
// A size or an offset of this value says that ZIP64's extra field holds the real one.
constexpr qint64 kZip64Mark = 0xFFFFFFFF;
constexpr quint16 kZip64Count = 0xFFFF;

quint16 le16(const char *bytes) { return quint16(quint8(bytes[0]) | quint8(bytes[1]) << 8); }

// Writes low byte first whatever the host's byte order; `bytes` must already reach to at + 4.
void putLe32(QByteArray &bytes, qint64 at, quint32 value)
{
    for (int b = 0; b < 4; ++b)
        bytes[int(at + b)] = char((value >> (8 * b)) & 0xFF);
}

// For messages only: names are compared as raw bytes, since bytes that are not UTF-8 would be
// replaced here.
QString shown(const QByteArray &name) { return QString::fromUtf8(name); }

} // namespace

ZipArchive::ZipArchive(QByteArray file)
    : file_(std::move(file))
{
    problem_ = walk();
    // walk() adds entries as it goes, so a failure at the third record would otherwise leave two
    // behind.
    if (!problem_.isEmpty())
        entries_.clear();
}

QString ZipArchive::walk()
{
    const char *f = file_.constData();
    const qint64 size = file_.size();
    // As bsnes finds it: the last end record whose comment ends the file.
    qint64 end = -1;
    // The length test passes over signature bytes that merely occur within a comment. In a file of
    // 1,000 bytes without a comment, the record is at 978, as 978 + 22 + 0 = 1,000. A file under
    // 22 bytes starts below zero and is reported as having no end record.
    for (qint64 at = size - kEndLength; at >= 0 && at >= size - kEndLength - kLongestComment; --at) {
        if (le32(f + at) == kEndSignature && at + kEndLength + le16(f + at + 20) == size) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return QStringLiteral("it has no end record; it is cut short or damaged");
    const char *record = f + end;
    const quint16 disk = le16(record + 4);
    const quint16 directoryDisk = le16(record + 6);
    const quint16 onThisDisk = le16(record + 8);
    const quint16 count = le16(record + 10);
    const qint64 directorySize = le32(record + 12);
    const qint64 directoryAt = le32(record + 16);
    // The locator would stand directly before the end record, and betrays ZIP64 even where no
    // field holds its mark.
    const bool zip64Locator = end >= kZip64LocatorLength && le32(f + end - kZip64LocatorLength) == kZip64LocatorSignature;
    if (count == kZip64Count || directorySize == kZip64Mark || directoryAt == kZip64Mark || zip64Locator)
        return QStringLiteral("it is a ZIP64 archive, which bsnes cannot read");
    if (disk != 0 || directoryDisk != 0 || onThisDisk != count)
        return QStringLiteral("it is split over several disks, which bsnes cannot read");
    if (directoryAt > end || directorySize > end - directoryAt)
        return QStringLiteral("its central directory runs past the end of the file; it is cut short or damaged");
    // withData() writes directory and end record back to back, so nothing may lie between them: a
    // directory of 100 bytes at 900 needs its end record at 1,000.
    if (directoryAt + directorySize != end)
        return QStringLiteral("%1 bytes lie between its central directory and its end record; it is damaged")
            .arg(grouped(end - directoryAt - directorySize));
    directoryAt_ = directoryAt;
    endAt_ = end;

    qint64 at = directoryAt;
    for (int i = 0; i < count; ++i) {
        if (end - at < kCentralLength || le32(f + at) != kCentralSignature)
            return QStringLiteral("its central directory is damaged at record %1 of %2").arg(i + 1).arg(count);
        const char *r = f + at;
        Entry entry;
        entry.flags = le16(r + 8);
        entry.method = le16(r + 10);
        // With the date in the high half, a later stamp is also the larger number.
        entry.stamp = quint32(le16(r + 14)) << 16 | le16(r + 12);
        entry.crc32 = le32(r + 16);
        entry.packedSize = le32(r + 20);
        entry.size = le32(r + 24);
        const int nameLength = le16(r + 28);
        // The fixed part, then name, extra field and comment: a name of 10 bytes and nothing else
        // makes 56.
        const qint64 recordLength = qint64(kCentralLength) + nameLength + le16(r + 30) + le16(r + 32);
        entry.localAt = le32(r + 42);
        entry.recordAt = at;
        if (recordLength > end - at)
            return QStringLiteral("its central directory is damaged at record %1 of %2").arg(i + 1).arg(count);
        entry.name = file_.mid(int(at + kCentralLength), nameLength);
        if (entry.packedSize == kZip64Mark || entry.size == kZip64Mark || entry.localAt == kZip64Mark)
            return QStringLiteral("its entry \"%1\" needs ZIP64, which bsnes cannot read").arg(shown(entry.name));
        // Room for the fixed 30 bytes is checked before the signature is read; a directory
        // starting below byte 30 makes the bound negative, which refuses any entry.
        if (entry.localAt > directoryAt - kLocalLength || le32(f + entry.localAt) != kLocalSignature) {
            return QStringLiteral("the local record of its entry \"%1\" is not where its central directory says (byte %2); "
                                  "it is damaged").arg(shown(entry.name), grouped(entry.localAt));
        }
        const char *local = f + entry.localAt;
        const int localNameLength = le16(local + 26);
        // Uses the local record's own name and extra lengths, because its extra field may differ
        // in length from the central one.
        entry.dataAt = entry.localAt + kLocalLength + localNameLength + le16(local + 28);
        if (entry.dataAt > directoryAt || entry.packedSize > directoryAt - entry.dataAt) {
            return QStringLiteral("its entry \"%1\" of %2 bytes runs past the end of the entries' data; it is cut short or damaged")
                .arg(shown(entry.name), grouped(entry.packedSize));
        }
        if (file_.mid(int(entry.localAt + kLocalLength), localNameLength) != entry.name)
            return QStringLiteral("the two records of its entry \"%1\" name it differently; it is damaged").arg(shown(entry.name));
        // A mismatch is noted, not refused: such an entry can still be read, but withData()
        // requires agreement.
        entry.recordsAgree = le16(local + 6) == entry.flags && le16(local + 8) == entry.method && le32(local + 14) == entry.crc32
                             && le32(local + 18) == entry.packedSize && le32(local + 22) == entry.size;
        entries_.push_back(entry);
        at += recordLength;
    }
    // No record was let past the end, so a difference here means bytes left over.
    if (at != end)
        return QStringLiteral("its central directory holds more than its %1 records; it is damaged").arg(count);

    // A new size for one entry moves every entry after it: none may overlap another.
    std::vector<const Entry *> byPlace;
    // Pointers into entries_ are sound here because nothing is added to it any more.
    for (const Entry &entry : entries_)
        byPlace.push_back(&entry);
    std::sort(byPlace.begin(), byPlace.end(), [](const Entry *a, const Entry *b) { return a->localAt < b->localAt; });
    for (std::size_t i = 1; i < byPlace.size(); ++i) {
        // Checking neighbours is enough: once each entry ends at or before the next one's start,
        // it ends before all later ones too. Gaps between entries are allowed.
        if (byPlace[i - 1]->dataAt + byPlace[i - 1]->packedSize > byPlace[i]->localAt) {
            return QStringLiteral("its entries \"%1\" and \"%2\" overlap; it is damaged")
                .arg(shown(byPlace[i - 1]->name), shown(byPlace[i]->name));
        }
    }
    return {};
}

QByteArray ZipArchive::data(const Entry &entry) const
{
    return file_.mid(int(entry.dataAt), int(entry.packedSize));
}

QByteArray ZipArchive::dataInPlace(const Entry &entry) const
{
    return QByteArray::fromRawData(file_.constData() + entry.dataAt, int(entry.packedSize));
}

QByteArray ZipArchive::withData(std::size_t index, const QByteArray &data, QString &problem) const
{
    Q_ASSERT(problem_.isEmpty() && index < entries_.size());
    const Entry &changed = entries_[index];
    // The same number is written as packed and unpacked size below, which holds only for stored
    // data.
    Q_ASSERT(changed.method == 0 && changed.recordsAgree);
    const qint64 delta = data.size() - changed.packedSize;
    // Keeping the whole file below the mark keeps every size and offset in it below the mark too.
    if (file_.size() + delta >= kZip64Mark) {
        problem = QStringLiteral("its entry \"%1\" would grow past what an archive without ZIP64 holds").arg(shown(changed.name));
        return {};
    }
    const quint32 crc = crc32Of(data);
    QByteArray out;
    out.reserve(int(file_.size() + delta));
    // Nothing before the data moves, so the local record's fields are patched at their old
    // offsets.
    out.append(file_.constData(), int(changed.dataAt));
    putLe32(out, changed.localAt + 14, crc);
    putLe32(out, changed.localAt + 18, quint32(data.size()));
    putLe32(out, changed.localAt + 22, quint32(data.size()));
    out += data;
    // Whatever lies between this entry's data and the directory is carried over as it stands,
    // later entries included.
    const qint64 after = changed.dataAt + changed.packedSize;
    out.append(file_.constData() + after, int(directoryAt_ - after));

    QByteArray directory = file_.mid(int(directoryAt_), int(endAt_ - directoryAt_));
    for (const Entry &entry : entries_) {
        // recordAt counts from the start of the file, the copy from the start of the directory.
        const qint64 at = entry.recordAt - directoryAt_;
        if (&entry == &changed) {
            putLe32(directory, at + 16, crc);
            putLe32(directory, at + 20, quint32(data.size()));
            putLe32(directory, at + 24, quint32(data.size()));
        }
        // If the changed entry at 0 grows by 100 bytes, one at 5,000 is now found at 5,100;
        // earlier entries keep their offsets.
        if (entry.localAt > changed.localAt)
            putLe32(directory, at + 42, quint32(entry.localAt + delta));
    }
    out += directory;
    const qint64 endRecordAt = out.size();
    out.append(file_.constData() + endAt_, int(file_.size() - endAt_));
    // Only fixed-width fields changed in the directory, so its size and count still hold and just
    // its start moves.
    putLe32(out, endRecordAt + 16, quint32(directoryAt_ + delta));
    return out;
}

} // namespace formats
