#pragma once
// A ZIP archive read whole, as standalone bsnes reads its archive of states:
// the end record found by scanning back from the end (where a comment, if
// any, ends the file), then the central directory's records, each leading to
// its entry's local record and data. Entries may be stored or compressed;
// the archive is refused where it would need ZIP64, spans several disks, or
// where a size or an offset runs past what holds it. A stored entry can be
// given new data: every other byte of the archive stays as it was, and only
// that entry's checksum and sizes, the offsets after it and the end record
// change.

#include <QByteArray>
#include <QString>

#include <vector>

namespace formats {

class ZipArchive final {
public:
    struct Entry {
        QByteArray name;       // as the archive spells it
        quint16 flags = 0;
        quint16 method = 0;    // 0 stored, 8 deflated
        quint32 stamp = 0;     // MS-DOS date << 16 | time
        quint32 crc32 = 0;
        qint64 packedSize = 0;
        qint64 size = 0;
        qint64 recordAt = 0;   // its record in the central directory
        qint64 localAt = 0;    // its local record
        qint64 dataAt = 0;
        // The local record says what the central one does (flags, method,
        // checksum, sizes), as it must where no data descriptor follows the data.
        bool recordsAgree = false;
    };

    // Check problem() before anything else: what is wrong, in words that
    // follow "it is ... archive, but " ("its central directory ...").
    explicit ZipArchive(QByteArray file);

    const QString &problem() const { return problem_; }
    const std::vector<Entry> &entries() const { return entries_; }
    // The entry's bytes as the archive holds them, packed or not.
    QByteArray data(const Entry &entry) const;
    // The same bytes where they lie, not copied: valid as long as the archive is.
    QByteArray dataInPlace(const Entry &entry) const;

    // The archive with `data` as the stored content of entry `index`; empty
    // where what is wrong is said in `problem`.
    [[nodiscard]] QByteArray withData(std::size_t index, const QByteArray &data, QString &problem) const;

private:
    QString walk();

    QByteArray file_;
    QString problem_;
    std::vector<Entry> entries_;
    qint64 directoryAt_ = 0;
    qint64 endAt_ = 0;
};

} // namespace formats
