// The file layer on Windows' own terms: other programs' locks and sharing,
// a virus scanner's brief holds, the read-only attribute, hard links, attributes a replacement must keep,
// long and non-ANSI names, a folder that takes no new files and a full disk.
// Every refused or failed save leaves each byte of the file as it was.

#include "fields/field_codec.h"
#include "file/save_state_file.h"
#include "platform/file_replace.h"
#include "tests/support/format_fixture.h"
#include "tests/support/save_state_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <windows.h>

#include <memory>

using namespace fields;
using namespace file;

namespace {

// The common ending of the save and the load message; the test puts the part with the path in
// front.
const QString kInUse = QStringLiteral("another program is using the file; close it there and try again.");

// The wide Win32 functions take UTF-16 text, and native separators turn Qt's forward slashes into
// backslashes.
std::wstring wide(const QString &path) { return QDir::toNativeSeparators(path).toStdWString(); }

// If the call fails it returns INVALID_FILE_ATTRIBUTES, which matches none of the values the tests
// expect.
DWORD attributesOf(const QString &path) { return ::GetFileAttributesW(wide(path).c_str()); }

// Taken from validWram(8), whereas stateOf() builds its file from validWram(7). The tests rely on
// the two having different fields, or a save that did nothing would look like a success.
FieldValues newValues() { return fieldsAt(fixture::validWram(8).constData() + kRunStart, kRunStart); }

// A plain state is saved in place, an RZIP one by a replacement: both ways, every time.
QByteArray stateOf(const QString &kind) { return fixture::buildState(kind, fixture::validWram(7)).file; }

// The order is relied on: tests take first() for the kind saved in place and last() for the one
// saved by a replacement.
const QStringList &kinds()
{
    static const QStringList both{QStringLiteral("zsnes"), QStringLiteral("retroarch rzip, snes9x")};
    return both;
}

// Hidden and system entries are listed too, so a leftover working file cannot escape the checks,
// and the file that replacementKeepsAttributes() marks as hidden is still found.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Another program holding the file, as tests/windows/hold_file does it, until the object goes away.
class Holder final {
public:
    Holder(const QString &how, const QString &path)
    {
        // Built beside this test.
        process_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/hold_file.exe"),
                       {how, QDir::toNativeSeparators(path)});
        if (process_.waitForStarted(30000))
            process_.waitForReadyRead(30000);
        said_ = QString::fromLocal8Bit(process_.readAll()).trimmed();
    }
    ~Holder() { letGo(); }
    // What it printed after "holding" so far.
    QString heldSoFar()
    {
        process_.waitForReadyRead(0);
        held_ += QString::fromLocal8Bit(process_.readAll());
        return held_;
    }
    // What it printed after "holding", once it let go.
    QString letGo()
    {
        if (process_.state() == QProcess::NotRunning)
            return held_;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(30000))
            process_.kill();
        held_ += QString::fromLocal8Bit(process_.readAll());
        return held_;
    }
    bool holding() const { return said_ == QLatin1String("holding"); }
    const QString &said() const { return said_; }

private:
    QProcess process_;
    QString said_;
    QString held_;
};

} // namespace

class TestWindowsFileLayer final : public QObject {
    Q_OBJECT

private slots:
    void init();

    void anotherProgramsHoldRefuses_data();
    void anotherProgramsHoldRefuses();
    void nothingStaysOpenAfterALoad();
    void savesWhileAScannerWatches();
    void readOnlyAttributeRefuses_data();
    void readOnlyAttributeRefuses();
    void hardLinks();
    void replacementKeepsAttributes();
    void longAndNonAnsiNames_data();
    void longAndNonAnsiNames();
    void folderWithoutNewFiles_data();
    void folderWithoutNewFiles();
    void fullDisk_data();
    void fullDisk();

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

// Assigning the new folder destroys the previous one together with its files, so each test and
// each row starts with an empty folder and namesIn() can be compared exactly.
void TestWindowsFileLayer::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestWindowsFileLayer::anotherProgramsHoldRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("saving");
    for (const QString &kind : kinds()) {
        QTest::addRow("%s, locked (LockFileEx), save", qPrintable(kind)) << kind << "lock" << true;
        QTest::addRow("%s, locked (LockFileEx), load", qPrintable(kind)) << kind << "lock" << false;
        QTest::addRow("%s, open without write sharing, save", qPrintable(kind)) << kind << "noshare" << true;
    }
    // A replacement removes the file from its name: refused before a byte is written.
    QTest::addRow("%s, open without delete sharing, save", qPrintable(kinds().last())) << kinds().last() << "nodelete"
                                                                                      << true;
}

void TestWindowsFileLayer::anotherProgramsHoldRefuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, how);
    QFETCH(bool, saving);
    const QByteArray before = stateOf(kind);
    const QString path = fixture::writeFile(dir_->path(), QStringLiteral("held.state"), before);
    QString message;
    {
        const Holder holder(how, path);
        QVERIFY2(holder.holding(), qPrintable(QStringLiteral("the other program says: ") + holder.said()));
        QElapsedTimer took;
        took.start();
        message = saving ? writeFields(path, newValues()) : readFields(path).error;
        // A brief hold is waited out for about two seconds; one that lasts is refused soon after.
        QVERIFY2(took.elapsed() < 5000, qPrintable(QStringLiteral("refused after %1 ms").arg(took.elapsed())));
    }
    QCOMPARE(message, (saving ? QStringLiteral("Could not save %1: ") : QStringLiteral("Could not load %1: "))
                          .arg(fixture::quoted(path)) + kInUse);
    QCOMPARE(fixture::firstDifference(fixture::readFile(path), before), QString());
    QCOMPARE(namesIn(dir_->path()), QStringList{QStringLiteral("held.state")});
}

// An emulator may save while the editor shows the file: nothing of the load stays open.
void TestWindowsFileLayer::nothingStaysOpenAfterALoad()
{
    const QString path = fixture::writeFile(dir_->path(), QStringLiteral("shown.000"), stateOf(kinds().first()));
    QVERIFY(readFields(path).ok());
    // hold_file asks for read and write access and shares only reading. Its open would therefore
    // fail if the load had left a handle that denies writing to others, or one that has write
    // access itself.
    const Holder holder(QStringLiteral("noshare"), path);
    QVERIFY2(holder.holding(), qPrintable(QStringLiteral("the other program says: ") + holder.said()));
}

// A virus scanner, the search indexer or a sync client opens each file that
// is made or replaced in the folder, without sharing, for a moment: every
// compressed format saves all the same, again and again, and nothing stays beside it.
// Whether the scanner catches a new copy in the moment before it takes the
// file's place is timing's under Wine: the rounds go on until it has.
void TestWindowsFileLayer::savesWhileAScannerWatches()
{
    const QStringList compressed{QStringLiteral("retroarch rzip, snes9x"), QStringLiteral("snes9x gzip"),
                                 QStringLiteral("mesen2")};
    QStringList files;
    for (const QString &kind : compressed)
        files << QFileInfo(fixture::writeFile(dir_->path(), fixture::stateFileName(kind), stateOf(kind))).fileName();
    Holder scanner(QStringLiteral("scan"), dir_->path());
    QVERIFY2(scanner.holding(), qPrintable(QStringLiteral("the scanner says: ") + scanner.said()));
    const QString copy = QLatin1String(platform::kReplacementPrefix);
    for (int round = 0; round < 3 || (round < 20 && !scanner.heldSoFar().contains(copy)); ++round) {
        for (const QString &name : files) {
            const QString path = dir_->filePath(name);
            const FieldValues values = fieldsAt(fixture::validWram(20 + round).constData() + kRunStart, kRunStart);
            const QString error = writeFields(path, values);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            const ReadResult read = readFields(path);
            QVERIFY2(read.ok(), qPrintable(read.error));
            QCOMPARE(read.values, values);
        }
    }
    const QString held = scanner.letGo();
    // The scanner held what it says; the copies it caught beside the files were waited out.
    qInfo("the scanner held: %s", qPrintable(held.simplified()));
    QVERIFY2(held.contains(copy), "in 20 rounds the scanner never caught a new file beside its save");
    files.sort();
    QCOMPARE(namesIn(dir_->path()), files);
}

void TestWindowsFileLayer::readOnlyAttributeRefuses_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestWindowsFileLayer::readOnlyAttributeRefuses()
{
    QFETCH(QString, kind);
    const QByteArray before = stateOf(kind);
    const QString path = fixture::writeFile(dir_->path(), QStringLiteral("kept.state"), before);
    // The archive attribute is set as well, so the later comparison shows that the refusal changed
    // neither of the two.
    QVERIFY(::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    QCOMPARE(writeFields(path, newValues()),
             QStringLiteral("Could not save %1: the file is read-only.").arg(fixture::quoted(path)));
    QCOMPARE(fixture::firstDifference(fixture::readFile(path), before), QString());
    QCOMPARE(attributesOf(path), DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    // Windows refuses to delete a file marked read-only, so the mark is removed before the
    // temporary folder is cleaned up.
    QVERIFY(::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL));
}

// In place, both names see the save; a replacement would leave the other
// name with the old file, so it is refused.
void TestWindowsFileLayer::hardLinks()
{
    const QString plain = fixture::writeFile(dir_->path(), QStringLiteral("a.zst"), stateOf(QStringLiteral("zsnes")));
    const QString plainLink = dir_->filePath(QStringLiteral("b.zst"));
    // The new name comes first and the existing file second. Both names then lead to the same
    // data.
    QVERIFY(::CreateHardLinkW(wide(plainLink).c_str(), wide(plain).c_str(), nullptr));
    QCOMPARE(writeFields(plain, newValues()), QString());
    // Reading through the other name is the proof that the save went into the shared data and did
    // not put a new file under the first name.
    QCOMPARE(readFields(plainLink).values, newValues());

    const QByteArray before = stateOf(kinds().last());
    const QString packed = fixture::writeFile(dir_->path(), QStringLiteral("c.state"), before);
    QVERIFY(::CreateHardLinkW(wide(dir_->filePath(QStringLiteral("d.state"))).c_str(), wide(packed).c_str(), nullptr));
    const QString message = writeFields(packed, newValues());
    QVERIFY2(message.contains(QLatin1String("it has more than one name (hard links)")), qPrintable(message));
    QCOMPARE(fixture::firstDifference(fixture::readFile(packed), before), QString());
}

void TestWindowsFileLayer::replacementKeepsAttributes()
{
    const QString path = fixture::writeFile(dir_->path(), QStringLiteral("marked.state"), stateOf(kinds().last()));
    // A replacement is a new file with attributes of its own, so these three survive only if the
    // save carries them over.
    const DWORD marked = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN;
    QVERIFY(::SetFileAttributesW(wide(path).c_str(), marked));
    // Makes sure the volume accepted all three marks; otherwise the same comparison after the save
    // would prove nothing.
    QCOMPARE(attributesOf(path), marked);
    QCOMPARE(writeFields(path, newValues()), QString());
    QCOMPARE(readFields(path).values, newValues());
    QCOMPARE(attributesOf(path), marked);
    QCOMPARE(namesIn(dir_->path()), QStringList{QStringLiteral("marked.state")});
}

void TestWindowsFileLayer::longAndNonAnsiNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    // The part is 59 characters long with its slash, so five of them make 295, above 260 before
    // the temporary folder's own path is added. Each single folder name has 58 characters, well
    // below the 255 that NTFS allows.
    const QString deep = QString(QStringLiteral("a-folder-with-a-long-name-of-sixty-characters-for-the-path/")).repeated(5);
    // Greek and Japanese letters: outside the ANSI code page of a Western Windows.
    const QString greek = QStringLiteral("\u0398\u03b1\u03bb\u03cc\u03c1\u03b9\u03bc \u65e5\u672c");
    for (const QString &kind : kinds()) {
        QTest::addRow("%s, a path of more than 260 characters", qPrintable(kind)) << kind << deep << "slot.000";
        QTest::addRow("%s, a name outside the ANSI code page", qPrintable(kind)) << kind << QString() << greek + ".000";
    }
}

void TestWindowsFileLayer::longAndNonAnsiNames()
{
    QFETCH(QString, kind);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    // An empty folder name stands for the temporary folder itself.
    const QString where = dir_->filePath(folder);
    QVERIFY(QDir().mkpath(where));
    const QString path = fixture::writeFile(where, name, stateOf(kind));
    // Only the row with the deep folder has to pass the limit; the row about letters has an empty
    // folder and skips this condition.
    QVERIFY(folder.isEmpty() || path.size() > 260);
    QVERIFY(readFields(path).ok());
    const QString error = writeFields(path, newValues());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const ReadResult again = readFields(path);
    QVERIFY2(again.ok(), qPrintable(again.error));
    QCOMPARE(again.values, newValues());
    // Shows both that the name came through unchanged and that no working file stayed behind.
    QCOMPARE(namesIn(where), QStringList{name});
}

// Made on the Linux side by tests/windows/run_with_folders.sh: a folder that
// takes no new files, holding the states tests/file/state_files writes, and a small disk.
static QString preparedFolder(const char *variable)
{
    // A variable that is not set gives an empty string, which the callers take as a reason to skip
    // the test.
    return QString::fromLocal8Bit(qgetenv(variable));
}

void TestWindowsFileLayer::folderWithoutNewFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("saves");
    QTest::newRow("plain, saved in place") << kinds().first() << true;
    QTest::newRow("compressed, needs a new file") << kinds().last() << false;
}

void TestWindowsFileLayer::folderWithoutNewFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, saves);
    const QString folder = preparedFolder("THALORIM_CLOSED_FOLDER");
    if (folder.isEmpty())
        QSKIP("THALORIM_CLOSED_FOLDER names no folder that takes no new files (tests/windows/run_with_folders.sh makes one)");
    const QString path = QDir(folder).filePath(fixture::stateFileName(kind));
    const QByteArray before = fixture::readFile(path);
    // The prepared file must be the very state this test would build. The in-place row then
    // changes it, so the folder has to be made afresh before another run.
    QCOMPARE(before, stateOf(kind));
    const QString message = writeFields(path, newValues());
    if (saves) {
        QCOMPARE(message, QString());
        QCOMPARE(readFields(path).values, newValues());
        return;
    }
    // Only the beginning and the end of the message are fixed here; the reason in the brackets may
    // vary.
    QVERIFY2(message.startsWith(QStringLiteral("Could not save %1: a new file cannot be created beside it (")
                                    .arg(fixture::quoted(path))),
             qPrintable(message));
    QVERIFY2(message.endsWith(QLatin1String(" The file was left as it was.")), qPrintable(message));
    QCOMPARE(fixture::firstDifference(fixture::readFile(path), before), QString());
}

void TestWindowsFileLayer::fullDisk_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("saves");
    QTest::newRow("plain, saved in place") << kinds().first() << true;
    QTest::newRow("compressed, needs a new file") << kinds().last() << false;
}

void TestWindowsFileLayer::fullDisk()
{
    QFETCH(QString, kind);
    QFETCH(bool, saves);
    const QString disk = preparedFolder("THALORIM_SMALL_DISK");
    if (disk.isEmpty())
        QSKIP("THALORIM_SMALL_DISK names no small disk (tests/windows/run_with_folders.sh mounts one)");
    const QByteArray before = stateOf(kind);
    // The row's name becomes part of the file name with its commas replaced: "plain, saved in
    // place" gives "state-plain- saved in place". The file is written before the disk is filled,
    // so a save in place finds its space already taken up.
    const QString path = fixture::writeFile(disk, QStringLiteral("state-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(','), QLatin1Char('-')), before);
    QFile filler(QDir(disk).filePath(QStringLiteral("filler")));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    // Writes blocks of 4096 bytes until one no longer fits. The flush is needed because QFile
    // buffers, so write() alone can report success for bytes that never reached the disk.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    const QString message = writeFields(path, newValues());
    // The message was taken while the disk was full; the filler goes now, so that it does not
    // appear in the final listing.
    QVERIFY(filler.remove());
    if (saves) {
        QCOMPARE(message, QString());
        QCOMPARE(readFields(path).values, newValues());
    } else {
        QCOMPARE(message, QStringLiteral("Could not save %1: the disk is full. The file was left as it was.")
                              .arg(fixture::quoted(path)));
        QCOMPARE(fixture::firstDifference(fixture::readFile(path), before), QString());
    }
    // Unlike the temporary folder, this disk is shared by the rows, so each must leave it empty.
    // The listing below would also show a working file left by a failed save.
    QVERIFY(QFile::remove(path));
    QCOMPARE(namesIn(disk), QStringList());
}

// A QCoreApplication is enough here: QProcess and applicationDirPath() need one, and no widget is
// used.
QTEST_GUILESS_MAIN(TestWindowsFileLayer)
#include "test_windows_file_layer.moc"
