// Every byte source and container content keeps one contract, checked by one
// table of cases against each implementation: the size of the content, reads
// at its start, at its end and across an RZIP chunk border give the content's
// own bytes, and a read past the end is refused in words, never read.

#include "formats/byte_source.h"
#include "formats/container.h"
#include "formats/gzip_stream.h"
#include "formats/rzip.h"
#include "platform/native_file.h"
#include "tests/support/format_fixture.h"
#include "tests/support/save_state_fixture.h"

#include <QTemporaryFile>
#include <QtTest>

#include <functional>
#include <memory>
#include <tuple>

using namespace formats;

namespace {

// Larger than two RZIP chunks, so that reads can cross a chunk border.
const QByteArray &content()
{
    // Made once from a fixed seed and then shared, so the sources and the expected bytes come from
    // the same array. Its 300,000 bytes fill two chunks of 131,072 and part of a third.
    static const QByteArray bytes = fixture::randomBytes(300000, 81);
    return bytes;
}

// A source of content(), and whatever must live as long as it.
struct Made {
    // A shared_ptr<void> still destroys its object as the type it was made with, so owners of
    // different types fit one field.
    std::shared_ptr<void> keep;
    // Stays null when the source could not be made, which the test reports as a failure.
    const ByteSource *source = nullptr;
};

// The source must be the owner's object or live inside what it owns. Moving the shared_ptr does
// not move that object, so the address taken here stays good.
template <typename T>
Made holding(std::shared_ptr<T> owner, const ByteSource &source)
{
    return {std::move(owner), &source};
}

struct Implementation {
    const char *name;
    std::function<Made()> make;
};

const QList<Implementation> &implementations()
{
    static const QList<Implementation> all{
        {"memory", [] {
             auto s = std::make_shared<MemorySource>(content());
             return holding(s, *s);
         }},
        {"file", [] {
             auto temp = std::make_shared<QTemporaryFile>();
             // The flush matters because the file is opened a second time by name, and bytes still
             // in Qt's buffer would be missing there.
             if (!temp->open() || temp->write(content()) != content().size() || !temp->flush())
                 return Made{};
             platform::OpenFailure failure;
             auto file = std::make_shared<platform::NativeFile>(
                 platform::NativeFile::open(temp->fileName(), platform::Purpose::Load, failure));
             if (!failure.ok())
                 return Made{};
             auto s = std::make_shared<FileSource>(*file, content().size());
             // The tuple keeps all three alive: the source reads through the file, and the
             // temporary file is deleted once its QTemporaryFile goes.
             return holding(std::make_shared<std::tuple<decltype(temp), decltype(file), decltype(s)>>(temp, file, s), *s);
         }},
        {"window of a larger source", [] {
             // The padding on both sides exposes a wrong offset as 'a' or 'z' bytes. The outer
             // source could serve a read past the window, so the refusal must come from the
             // window's own size.
             auto outer = std::make_shared<MemorySource>(QByteArray(1000, 'a') + content() + QByteArray(1000, 'z'));
             auto s = std::make_shared<SubSource>(*outer, 1000, content().size());
             return holding(std::make_shared<std::pair<decltype(outer), decltype(s)>>(outer, s), *s);
         }},
        {"RZIP", [] {
             auto s = std::make_shared<RzipSource>(fixture::rzip(content()));
             return holding(s, *s);
         }},
        {"RZIP container", [] {
             auto c = std::make_shared<RzipFile>(fixture::rzip(content()));
             return holding(c, c->content());
         }},
        {"gzip container", [] {
             auto c = std::make_shared<GzipFile>(fixture::gzip(content()));
             return holding(c, c->content());
         }},
    };
    return all;
}

struct Case {
    const char *name;
    qint64 offset;
    qint64 length;
    const char *refusal;  // null where the read succeeds
};

constexpr qint64 kSize = 300000;
// Refusals name the end of the read: 299,900 + 101 is 300,001. A negative offset counts as 0, so
// -1 with length 10 gives 10. The read across two borders starts at 131,071 and ends before
// 262,145, taking one byte, a whole chunk and one byte more.
constexpr Case kCases[] = {
    {"at the start", 0, 100, nullptr},
    {"the whole", 0, kSize, nullptr},
    {"at the end", kSize - 100, 100, nullptr},
    {"nothing, at the end", kSize, 0, nullptr},
    {"across a chunk border", 131072 - 50, 100, nullptr},
    {"across two chunk borders", 131072 - 1, 131072 + 2, nullptr},
    {"one byte past the end", kSize - 100, 101, "it ends before 300,001 bytes"},
    {"past the end", kSize - 10, 20, "it ends before 300,010 bytes"},
    {"wholly after the end", kSize + 5, 1, "it ends before 300,006 bytes"},
    {"before the start", -1, 10, "it ends before 10 bytes"},
};

} // namespace

class TestByteSources final : public QObject {
    Q_OBJECT

private slots:
    void keepsTheContract_data();
    void keepsTheContract();
};

void TestByteSources::keepsTheContract_data()
{
    QTest::addColumn<int>("implementation");
    QTest::addColumn<int>("which");
    // The rows carry indexes into the two lists, and each implementation meets each case: 6 times
    // 10 rows.
    for (int i = 0; i < implementations().size(); ++i) {
        for (int c = 0; c < int(std::size(kCases)); ++c)
            QTest::addRow("%s, %s", implementations()[i].name, kCases[c].name) << i << c;
    }
}

void TestByteSources::keepsTheContract()
{
    QFETCH(int, implementation);
    QFETCH(int, which);
    QCOMPARE(content().size(), kSize);
    const Made made = implementations()[implementation].make();
    QVERIFY2(made.source, "the source could not be made");
    const ByteSource &source = *made.source;
    QCOMPARE(source.size(), kSize);

    const Case &c = kCases[which];
    // Sixteen spare bytes follow the requested length, and all start as 0x5a, so a write beyond
    // the length or during a refusal can be seen.
    QByteArray out(int(std::max<qint64>(c.length, 0)) + 16, '\x5a');
    const QString problem = source.read(c.offset, out.data(), c.length);
    if (c.refusal) {
        QCOMPARE(problem, QString::fromLatin1(c.refusal));
        // This covers reads that could be met in part: at 299,990 with length 20, ten bytes exist,
        // and even those must not be copied.
        QVERIFY2(out == QByteArray(out.size(), '\x5a'), "a refused read wrote into the buffer");
        return;
    }
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(out.left(int(c.length)) == content().mid(int(c.offset), int(c.length)), "the bytes read are not the content's");
    QVERIFY2(out.mid(int(c.length)) == QByteArray(16, '\x5a'), "the read wrote past its length");
}

QTEST_GUILESS_MAIN(TestByteSources)
#include "test_byte_sources.moc"
