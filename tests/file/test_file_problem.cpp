// The words of every kind of file problem, checked without a disk: the
// facts the I/O code found go in, the user's message comes out.

#include "fields/field_map.h"
#include "file/file_problem.h"

#include <QtTest>


using namespace fields;
using namespace file;
using Kind = FileProblem::Kind;

// Qt Test keeps the cells of a data table by meta-type, so addColumn and QFETCH compile for these
// three types only once they are declared here. The macro specialises a template of Qt's and has
// to stand outside every namespace, ahead of the first use.
Q_DECLARE_METATYPE(file::FileProblem)
Q_DECLARE_METATYPE(platform::Purpose)
Q_DECLARE_METATYPE(file::FileLeft)

namespace {

// Starts from the bare kind and fills in the numbers its message may quote. For TooShort, size is
// the file's length; for ShortWrite it is the bytes that were to be written, and written is how
// many went out.
FileProblem sized(Kind kind, qint64 size, qint64 written = 0, bool overSizeLimit = false)
{
    FileProblem problem = FileProblem::of(kind);
    problem.size = size;
    problem.written = written;
    problem.overSizeLimit = overSizeLimit;
    return problem;
}

} // namespace

// Slots with a _data partner run once for each row of it; the one without runs once. No slot opens
// a file: the path in the messages is only text.
class TestFileProblem final : public QObject {
    Q_OBJECT

private slots:
    void wordsEachProblem_data();
    void wordsEachProblem();
    void emptyFormatWordsAreNoProblem();
    void numbersAreEnglishInEveryLocale_data();
    void numbersAreEnglishInEveryLocale();
};

void TestFileProblem::wordsEachProblem_data()
{
    // Cells are streamed by position, so each row must give problem, purpose, left and message in
    // this order.
    QTest::addColumn<FileProblem>("problem");
    QTest::addColumn<Purpose>("purpose");
    QTest::addColumn<FileLeft>("left");
    QTest::addColumn<QString>("message");

    const Purpose load = Purpose::Load;
    const Purpose save = Purpose::Save;
    const FileLeft untouched = FileLeft::Untouched;
    // The system's text for this error can differ between platforms, so the rows below build their
    // expected words with platform::describe() instead of spelling it out.
    const SystemError ioError = platform::errorOf(platform::Cause::DeviceError);
    const QString minimum = QLocale(QLocale::English, QLocale::UnitedStates).toString(kMinimumFileSize);

    // One kind, worded by what was being done.
    QTest::newRow("missing at a load") << FileProblem::opened({OpenRefusal::Missing, {}, {}}) << load << untouched
                                       << "Could not load \"/s/a.zs1\": the file does not exist.";
    QTest::newRow("missing at a save") << FileProblem::opened({OpenRefusal::Missing, {}, {}}) << save << untouched
                                       << "Could not save \"/s/a.zs1\": the file no longer exists.";
    // The last member of the refusal is a path. It stays empty except for LeftBeside, further
    // down, whose message names a second file.
    QTest::newRow("cannot open for a load") << FileProblem::opened({OpenRefusal::CannotOpen, ioError, {}}) << load << untouched
                                            << "Could not load \"/s/a.zs1\": it cannot be read (" + platform::describe(ioError) + ").";
    QTest::newRow("cannot open for a save")
        << FileProblem::opened({OpenRefusal::CannotOpen, ioError, {}}) << save << untouched
        << "Could not save \"/s/a.zs1\": it cannot be opened for reading and writing (" + platform::describe(ioError) + ").";

    // Sizes and counts.
    QTest::newRow("one byte long") << sized(Kind::TooShort, 1) << load << untouched
                                   << "Could not load \"/s/a.zs1\": it is only 1 byte long, too short for a save state (at least " + minimum + " bytes).";
    QTest::newRow("grouped size") << sized(Kind::TooShort, 5000) << load << untouched
                                  << "Could not load \"/s/a.zs1\": it is only 5,000 bytes long, too short for a save state (at least " + minimum + " bytes).";
    // Exactly the minimum length: "only 7,381 bytes long, at least 7,381" would contradict itself,
    // so the message drops the size and says the file ends too soon.
    QTest::newRow("long enough, yet ended") << sized(Kind::TooShort, kMinimumFileSize) << load << untouched
                                            << "Could not load \"/s/a.zs1\": it ends too soon for a save state (at least " + minimum + " bytes).";
    // AsItWas and MaybeChanged each add a closing sentence about the file; Untouched adds none.
    QTest::newRow("short write") << sized(Kind::ShortWrite, 574, 10) << save << FileLeft::AsItWas
                                 << "Could not save \"/s/a.zs1\": only 10 of 574 bytes could be written. The file was left as it was.";
    // The same 10 of 574 bytes as above, but the limit flag takes precedence: the counts vanish
    // and the limit is named as the cause.
    QTest::newRow("short write at the size limit")
        << sized(Kind::ShortWrite, 574, 10, true) << save << FileLeft::MaybeChanged
        << "Could not save \"/s/a.zs1\": the file reaches beyond the file-size limit this program runs under. "
           "The file may have been changed; load it again to check it.";

    // Errors with words of their own.
    QTest::newRow("disk full") << FileProblem::of(Kind::WriteFailed, platform::errorOf(platform::Cause::DiskFull)) << save << FileLeft::AsItWas
                               << "Could not save \"/s/a.zs1\": the disk is full. The file was left as it was.";
    // ReplaceFailed carries its step and error in failure. A used-up quota has words of its own,
    // which win over the step: the message does not mention creating a file.
    FileProblem noFolderRoom = FileProblem::of(Kind::ReplaceFailed);
    noFolderRoom.failure.step = ReplaceFailure::Create;
    noFolderRoom.failure.error = platform::errorOf(platform::Cause::QuotaUsedUp);
    QTest::newRow("no room for the new file") << noFolderRoom << save << FileLeft::AsItWas
                                              << "Could not save \"/s/a.zs1\": your disk quota is used up. The file was left as it was.";
    // With a general device error the step chooses the words instead, and the system's text
    // follows in brackets.
    FileProblem unlisted = FileProblem::of(Kind::ReplaceFailed);
    unlisted.failure.step = ReplaceFailure::Attributes;
    unlisted.failure.error = ioError;
    QTest::newRow("extended attributes that cannot be listed")
        << unlisted << save << FileLeft::AsItWas
        << "Could not save \"/s/a.zs1\": the file's extended attributes cannot be read (" + platform::describe(ioError)
               + "). The file was left as it was.";
    FileProblem linked = FileProblem::of(Kind::RewriteRefused);
    linked.refusal = ReplaceRefusal::HardLinks;
    QTest::newRow("hard links") << linked << save << untouched
                                << "Could not save \"/s/a.zs1\": it has more than one name (hard links), and a compressed "
                                   "save state is saved as a new file put in its place, which only this name would "
                                   "show; copy it to a file of its own and save that.";
    // Unlike the full disk, this cause gets both its own words and the system's text, followed by
    // advice.
    const SystemError gone = platform::errorOf(platform::Cause::Unreachable);
    QTest::newRow("the network place gone")
        << FileProblem::of(Kind::WriteFailed, gone) << save << FileLeft::AsItWas
        << "Could not save \"/s/a.zs1\": the network place it is on cannot be reached (" + platform::describe(gone)
               + "); check the connection, or wake the computer or drive that shares it, and try again. The file was left as it was.";
    QTest::newRow("left beside by a save stopped half way")
        << FileProblem::opened({OpenRefusal::LeftBeside, ioError, QStringLiteral("/s/.thalorim-editor-old-a.zs1")}) << load
        << untouched
        << "Could not load \"/s/a.zs1\": a save that was stopped half way left it under the name "
           "\"/s/.thalorim-editor-old-a.zs1\" beside it, and it cannot be given its own name back ("
               + platform::describe(ioError) + "); rename it yourself.";
    // A format's words come without a full stop; fileMessage() puts the path before them and the
    // stop after.
    QTest::newRow("a format's own words") << FileProblem::worded("its RZIP chunk 2 is damaged") << load << untouched
                                          << "Could not load \"/s/a.zs1\": its RZIP chunk 2 is damaged.";
}

void TestFileProblem::wordsEachProblem()
{
    QFETCH(FileProblem, problem);
    QFETCH(Purpose, purpose);
    QFETCH(FileLeft, left);
    QFETCH(QString, message);
    // Messages show the path as the system writes it.
    message.replace(QStringLiteral("/s/"), QDir::toNativeSeparators(QStringLiteral("/s/")));
    // The path goes in with forward slashes and must come out in native form, as must the second
    // path of the LeftBeside row; the replacement above changes both in the expected text.
    QCOMPARE(fileMessage(QStringLiteral("/s/a.zs1"), purpose, problem, left), message);
}

void TestFileProblem::emptyFormatWordsAreNoProblem()
{
    // Empty words mean that the format found nothing wrong, so they can be passed on without a
    // check first.
    QVERIFY(FileProblem::worded(QString()).ok());
    QVERIFY(!FileProblem::worded(QStringLiteral("x")).ok());
}

void TestFileProblem::numbersAreEnglishInEveryLocale_data()
{
    QTest::addColumn<QString>("locale");  // made the default; empty: the system's, as the program starts
    QTest::newRow("German: 5.000") << "de_DE";
    QTest::newRow("Arabic, Egypt: other digits") << "ar_EG";
    QTest::newRow("the system's, from LC_ALL") << "";
}

// The sentences are English, and so are the numbers in them, whatever
// locale the user's system gives the program.
void TestFileProblem::numbersAreEnglishInEveryLocale()
{
    QFETCH(QString, locale);
    // Takes the default locale on entry and puts it back on every way out, including the early
    // returns of QCOMPARE and QSKIP. Otherwise the Arabic default would leak into the row meant
    // for the system's locale.
    struct Restored {
        QLocale before;
        ~Restored() { QLocale::setDefault(before); }
    } restored;
    // Under a system locale that groups with commas the last row would pass even if the message
    // followed the locale, so it is skipped rather than counted as a pass.
    if (!locale.isEmpty())
        QLocale::setDefault(QLocale(locale));
    else if (QLocale::system().groupSeparator() == QLatin1String(","))
        QSKIP("the system's locale groups numbers as English does: run the suite under LC_ALL=de_DE.UTF-8, as ctest does");
    // The minimum is spelled out here, not computed, so a change to kMinimumFileSize must be made
    // in this text too. German grouping would give 5.000 and 7.381.
    QCOMPARE(fileMessage(QStringLiteral("/s/a.zs1"), Purpose::Load, sized(Kind::TooShort, 5000), FileLeft::Untouched),
             QStringLiteral("Could not load \"%1\": it is only 5,000 bytes long, too short for a save state (at least 7,381 bytes).")
                 .arg(QDir::toNativeSeparators(QStringLiteral("/s/a.zs1"))));
}

// Runs on QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFileProblem)
#include "test_file_problem.moc"
