// libmagic's database is the program's own copy, found from the folder the
// program lies in: beside it, or in ../share/thalorim-editor. Where it is
// missing or damaged, a file with no header is refused with the reason: it
// is never taken for "data" and loaded, so the editor writes into no file it
// could not judge.

#include "tests/support/run_process.h"
#include "tests/support/save_state_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestMagicDatabase final : public QObject {
    Q_OBJECT

private slots:
    void readsTheProgramsOwnCopy_data();
    void readsTheProgramsOwnCopy();
};

void TestMagicDatabase::readsTheProgramsOwnCopy_data()
{
    QTest::addColumn<QString>("place");    // where the copy lies from the program's folder; empty: nowhere
    QTest::addColumn<int>("length");       // how much of it is there; -1: all
    QTest::addColumn<QString>("outcome");  // what the load says, as a pattern: <file> the file's path, <folder> the program's

    QTest::newRow("beside the program") << "magic.mgc" << -1 << "^loaded$";
    QTest::newRow("in the share folder of an installation") << "../share/thalorim-editor/magic.mgc" << -1 << "^loaded$";
    QTest::newRow("missing") << QString() << -1
        << "^Could not load \"<file>\": the list of kinds of file it ships, magic\\.mgc, is not beside the program nor in "
           "<folder>/\\.\\./share/thalorim-editor \\(.+\\); install the editor again\\.$";
    QTest::newRow("cut short") << "magic.mgc" << 4096
        << "^Could not load \"<file>\": the list of kinds of file it ships, <folder>/magic\\.mgc, is damaged \\(.+\\)\\.$";
}

void TestMagicDatabase::readsTheProgramsOwnCopy()
{
    QFETCH(QString, place);
    QFETCH(int, length);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An installation of the program alone: no database but the one put there.
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString program = bin + QStringLiteral("/load_file");
    QVERIFY(QFile::copy(QStringLiteral(LOAD_FILE_PROGRAM), program));
    if (!place.isEmpty()) {
        const QByteArray database = fixture::readFile(QStringLiteral(MAGIC_DATABASE));
        QVERIFY(database.size() > 4096);
        const QString to = QDir(bin).filePath(place);
        QVERIFY(QDir().mkpath(QFileInfo(to).path()));
        fixture::writeFile(QFileInfo(to).path(), QFileInfo(to).fileName(), length < 0 ? database : database.left(length));
    }
    // Random bytes of a state's size, with no header: libmagic says "data".
    const QByteArray bytes = fixture::randomBytes(fixture::kSaveStateSize, 91);
    const QString path = fixture::writeFile(dir.path(), QStringLiteral("slot.zs1"), bytes);

    const ProcessRun run = runProcess(program, {path}, environmentWithoutDisplay());
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    const QRegularExpression expected(outcome.replace(QStringLiteral("<file>"), QRegularExpression::escape(path))
                                          .replace(QStringLiteral("<folder>"), QRegularExpression::escape(bin)));
    QVERIFY2(expected.match(run.out.trimmed()).hasMatch(), qPrintable(run.out));
    QVERIFY2(fixture::readFile(path) == bytes, "the file changed");
}

QTEST_GUILESS_MAIN(TestMagicDatabase)
#include "test_magic_database.moc"
