// How often the table's checks for other kinds of file match where they must
// not: thousands of files of random bytes, of sizes that put every place a
// check looks at inside the file, match no kind, not even with a checksum and
// its complement that add up at every place a game image keeps its header;
// nor does a state of any format the tests build. And the checks stay cheap:
// the first 64 KiB, then a few small reads. (libmagic, asked only where no
// format knows the file, is tried on real files in test_other_kinds.)

#include "formats/byte_source.h"
#include "formats/foreign_files.h"
#include "tests/support/format_fixture.h"

#include <QtTest>

#include <algorithm>
#include <map>

using namespace formats;

namespace {

quint64 splitMix(quint64 x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A file of seeded random bytes, made as it is read: a file of megabytes
// costs only the bytes the checks read. Bytes put at places override them.
class RandomFile final : public ByteSource {
public:
    RandomFile(quint64 seed, qint64 size) : seed_(splitMix(seed)), size_(size) {}
    qint64 size() const override { return size_; }

    void put(qint64 at, const QByteArray &bytes) { put_[at] = bytes; }
    QByteArray head() const
    {
        QByteArray bytes(int(std::min<qint64>(size_, kForeignHeadLength)), '\0');
        fill(0, bytes.data(), bytes.size());
        return bytes;
    }

    mutable int reads = 0;
    mutable qint64 bytesRead = 0;

private:
    QString readWithin(qint64 offset, char *out, qint64 length) const override
    {
        ++reads;
        bytesRead += length;
        fill(offset, out, length);
        return {};
    }

    void fill(qint64 offset, char *out, qint64 length) const
    {
        quint64 word = 0;
        for (qint64 i = 0; i < length; ++i) {
            const qint64 at = offset + i;
            if (i == 0 || (at & 7) == 0)
                word = splitMix(seed_ ^ quint64(at >> 3));
            out[i] = char(word >> (8 * (at & 7)));
        }
        for (const auto &[at, bytes] : put_) {
            for (int k = 0; k < bytes.size(); ++k) {
                if (at + k >= offset && at + k < offset + length)
                    out[at + k - offset] = bytes[k];
            }
        }
    }

    quint64 seed_;
    qint64 size_;
    std::map<qint64, QByteArray> put_;
};

constexpr int kRandomFiles = 10000;
// Past the last place a check looks at: an ExHiROM header behind a copier's.
constexpr qint64 kLargest = 0x410200 + 65536;
constexpr qint64 kGameHeaderPlaces[] = {0x7FC0, 0xFFC0, 0x40FFC0, 0x7FC0 + 512, 0xFFC0 + 512, 0x40FFC0 + 512};

qint64 randomSize(int i) { return kForeignHeadLength + qint64(splitMix(quint64(i) + 7000) % quint64(kLargest)); }

} // namespace

class TestForeignFiles final : public QObject {
    Q_OBJECT

private slots:
    void randomFilesAreNoOtherKind_data();
    void randomFilesAreNoOtherKind();
    void statesAreNoOtherKind();
    void readsOnlyTheFirstBytesAndAFewPlaces();
};

void TestForeignFiles::randomFilesAreNoOtherKind_data()
{
    QTest::addColumn<bool>("checksums");
    QTest::newRow("random bytes") << false;
    QTest::newRow("random bytes, a checksum and its complement at every game header's place") << true;
}

void TestForeignFiles::randomFilesAreNoOtherKind()
{
    QFETCH(bool, checksums);
    int matched = 0;
    QString first;
    for (int i = 0; i < kRandomFiles; ++i) {
        RandomFile file(quint64(i) + (checksums ? 1000000 : 0), randomSize(i));
        if (checksums) {
            for (const qint64 place : kGameHeaderPlaces) {
                const quint16 checksum = quint16(splitMix(quint64(place) ^ quint64(i)));
                file.put(place + 0x1C, fixture::le32Bytes(quint32(quint16(~checksum)) | quint32(checksum) << 16));
            }
        }
        const QString kind = foreignFile(file.head(), file);
        if (!kind.isEmpty() && matched++ == 0)
            first = QStringLiteral("file %1 of %2 bytes: %3").arg(i).arg(file.size()).arg(kind);
    }
    qInfo("%d of %d random files of 64 KiB to 4.2 MB taken for another kind of file", matched, kRandomFiles);
    QVERIFY2(matched == 0, qPrintable(QStringLiteral("%1 random files matched a kind; the first, %2").arg(matched).arg(first)));
}

// The tests' own states of every format and nesting; the real emulators'
// states go through the same checks in the round trips.
void TestForeignFiles::statesAreNoOtherKind()
{
    for (const QString &kind : fixture::stateKinds()) {
        const QByteArray file = fixture::buildState(kind, fixture::validWram(11)).file;
        const MemorySource source(file);
        const QString found = foreignFile(file.left(kForeignHeadLength), source);
        QVERIFY2(found.isEmpty(), qPrintable(kind + ": " + found));
    }
}

// Loading stays a matter of milliseconds whatever the file's size: beyond
// the first 64 KiB, one read of a few hundred bytes at each place a game
// image keeps its header that they do not hold (HiROM's, behind a copier's
// header, and ExHiROM's).
void TestForeignFiles::readsOnlyTheFirstBytesAndAFewPlaces()
{
    RandomFile file(42, qint64(4) << 30);
    QVERIFY(foreignFile(file.head(), file).isEmpty());
    QCOMPARE(file.reads, 2);
    QVERIFY2(file.bytesRead <= 2 * 576, qPrintable(QStringLiteral("%1 bytes read").arg(file.bytesRead)));
}

QTEST_GUILESS_MAIN(TestForeignFiles)
#include "test_foreign_files.moc"
