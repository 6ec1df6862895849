// The Debian package CPack makes from the build: unpacked into a scratch
// folder (never installed), it holds the program and its desktop files, names
// the packages it needs, and its program runs.

#include "tests/support/run_process.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// initTestCase builds the package and unpacks it once, leaving its paths in package_ and root_.
// The other slots only read those two, so they can run in any order. When initTestCase fails,
// QtTest runs none of them.
class TestPackage final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void holdsProgramAndDesktopFiles();
    void controlFields_data();
    void controlFields();
    void unpackedProgramPrintsVersion();

private:
    // Owns the scratch folder and removes it with everything in it, so package_ and root_ are
    // valid only while this lives.
    std::unique_ptr<QTemporaryDir> dir_;
    QString package_;
    QString root_;
};

void TestPackage::initTestCase()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());

    // -B sends CPack's output to the scratch folder, so the glob below can't pick up a package
    // from an earlier run.
    const ProcessRun cpack = runProcess(QStringLiteral(THALORIM_CPACK_COMMAND),
                                        {"-G", "DEB", "-B", dir_->path(), "--config",
                                         THALORIM_BUILD_DIR "/CPackConfig.cmake"});
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.describe()));
    // The wildcard covers the architecture, which differs between machines. Anything but one match
    // fails before constFirst, which needs a list that isn't empty.
    const QStringList packages =
        QDir(dir_->path()).entryList({QStringLiteral("thalorim-editor_" THALORIM_VERSION "_*.deb")}, QDir::Files);
    QVERIFY2(packages.size() == 1, qPrintable(QDir(dir_->path()).entryList(QDir::Files).join(", ")));
    package_ = dir_->filePath(packages.constFirst());

    root_ = dir_->filePath(QStringLiteral("root"));
    const ProcessRun unpack = runProcess(QStringLiteral("dpkg-deb"), {"-x", package_, root_});
    QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.describe()));
}

void TestPackage::holdsProgramAndDesktopFiles()
{
    QStringList files;
    // Hidden is needed for a stray dotfile to show up. Folders themselves are not listed, so an
    // empty one goes unnoticed.
    QDirIterator it(root_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root_).relativeFilePath(it.next());
    // QDirIterator promises no order, so the list is sorted to match the expected one. Keep new
    // entries there in sorted order.
    files.sort();

    const QStringList expected{
        "usr/bin/thalorim-editor",
        "usr/share/applications/thalorim-editor.desktop",
        "usr/share/icons/hicolor/16x16/apps/thalorim-editor.png",
        "usr/share/icons/hicolor/32x32/apps/thalorim-editor.png",
        "usr/share/metainfo/org.example.thalorim_editor.metainfo.xml",
        "usr/share/mime/packages/thalorim-editor.xml",
        "usr/share/thalorim-editor/magic.mgc",
    };
    QCOMPARE(files, expected);
    QVERIFY(QFileInfo(root_ + "/usr/bin/thalorim-editor").isExecutable());
}

void TestPackage::controlFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("pattern");

    QTest::newRow("name") << "Package" << "^thalorim-editor$";
    // Escaped because a bare dot in the version would match any character.
    QTest::newRow("version") << "Version" << "^" + QRegularExpression::escape(THALORIM_VERSION) + "$";
    // Read off the program's libraries by dpkg-shlibdeps.
    QTest::newRow("Qt Widgets") << "Depends" << R"((^|, )libqt6widgets6 \(>= )";
    // The name must start the field or follow a comma, and a minimum version must come after it.
    QTest::newRow("C++ library") << "Depends" << R"((^|, )libstdc\+\+6 \(>= )";
    QTest::newRow("libmagic") << "Depends" << R"((^|, )libmagic1 \(>= )";
    // Loaded at run time, so no library dependency shows them.
    QTest::newRow("platform plugins") << "Depends" << "(^|, )qt6-qpa-plugins(,|$)";
    // The closing (,|$) refuses a longer package name that merely begins like this one, and also a
    // version bound.
    QTest::newRow("window font") << "Depends" << "(^|, )fonts-liberation(,|$)";
}

void TestPackage::controlFields()
{
    QFETCH(QString, field);
    QFETCH(QString, pattern);

    // Asked for one field, dpkg-deb prints its value without the name, so the patterns can anchor
    // at the value's start.
    const ProcessRun read = runProcess(QStringLiteral("dpkg-deb"), {"-f", package_, field});
    QVERIFY2(read.exitCode == 0, qPrintable(read.describe()));
    const QString value = read.out.trimmed();
    QVERIFY2(QRegularExpression(pattern).match(value).hasMatch(), qPrintable(field + ": " + value));
}

void TestPackage::unpackedProgramPrintsVersion()
{
    const ProcessRun run = runProcess(root_ + "/usr/bin/thalorim-editor", {"--version"},
                                      environmentWithoutDisplay(), 30000);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(run.out, QStringLiteral("thalorim-editor " THALORIM_VERSION "\n"));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
