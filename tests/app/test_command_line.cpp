// The command line: a save state named on it loads over the fresh window as a
// confirmed File > Load does, and help, version and refused calls answer on a
// terminal with no window and no display.

#include "app/application_setup.h"
#include "app/command_line.h"
#include "platform/arguments.h"
#include "tests/support/foreign_fixture.h"
#include "tests/support/format_fixture.h"
#include "tests/support/run_process.h"
#include "tests/support/save_state_fixture.h"
#include "tests/support/window_test.h"
#include "ui/about_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A seam that also notes whether a main window was on screen when each
// message came, so that a failure is known to show over the window. (The
// window the menu tests drive is never shown.)
class WatchingDialogs final : public DialogSeam {
public:
    void showMessage(const QString &text, const QString &, Icon) override
    {
        messages << text;
        bool mainWindowShown = false;
        for (const QWidget *w : QApplication::topLevelWidgets())
            mainWindowShown |= qobject_cast<const frmThalorim *>(w) && w->isVisible();
        shownOverWindow << mainWindowShown;
    }
    bool askYesNo(const QString &text, const QString &) override
    {
        unexpected << text;
        return false;
    }
    std::optional<QString> chooseFileToOpen() override
    {
        unexpected << QStringLiteral("file dialog");
        return std::nullopt;
    }
    std::optional<int> chooseState(const QString &fileName, const QList<StateRow> &) override
    {
        statesAskedFor << fileName;
        if (stateChoices.isEmpty()) {
            unexpected << QStringLiteral("state choice");
            return std::nullopt;
        }
        return stateChoices.takeFirst();
    }

    QStringList messages;
    QStringList statesAskedFor;
    QList<std::optional<int>> stateChoices;
    QList<bool> shownOverWindow;
    QStringList unexpected;
};

// The number the About window shows after "Version ".
QString aboutWindowVersion()
{
    frmAbout about(nullptr);
    const QString label = about.findChild<QLabel *>(QStringLiteral("Label1"))->text();
    return label.section(QLatin1Char(' '), 1);
}

} // namespace

class TestCommandLine final : public WindowTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileLoadsAsFileLoadDoes_data();
    void fileLoadsAsFileLoadDoes();
    void fileThatCannotLoadShowsMessageOverEmptyWindow_data();
    void fileThatCannotLoadShowsMessageOverEmptyWindow();
    void otherKindOfFileIsRefusedOverEmptyWindow_data();
    void otherKindOfFileIsRefusedOverEmptyWindow();
    void archiveAsksWhichStateAsFileLoadDoes();
    void noArgumentsStartAsBefore();
    void answersWithoutWindow_data();
    void answersWithoutWindow();

private:
    // Starts the editor in this process as main() does with these arguments,
    // handed over as the system hands them to main(); a state dialog is
    // answered with `stateChoices`.
    std::unique_ptr<frmThalorim> start(const QStringList &arguments, WatchingDialogs *&dialogs,
                                       const QList<std::optional<int>> &stateChoices = {});
};

void TestCommandLine::init()
{
    openWindow();
}

void TestCommandLine::cleanup()
{
    closeWindow();
}

std::unique_ptr<frmThalorim> TestCommandLine::start(const QStringList &arguments, WatchingDialogs *&dialogs,
                                                    const QList<std::optional<int>> &stateChoices)
{
    QStringList read{QStringLiteral("thalorim-editor")};
#ifdef Q_OS_UNIX
    // Bytes, as the names are spelled on disk, read back as main() reads them.
    QList<QByteArray> bytes{read.constFirst().toLatin1()};
    for (const QString &argument : arguments)
        bytes << QFile::encodeName(argument);
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    read = platform::commandLine(int(bytes.size()), argv.data());
#else
    // Windows programs read their own wide command line, which a test cannot
    // give them; the Windows end-to-end stage names a file outside the ANSI code page.
    read += arguments;
#endif
    const CommandLine command = parseCommandLine(read);
    if (command.action != CommandLine::Action::OpenWindow)
        qFatal("the arguments %s open no window", qPrintable(arguments.join(' ')));
    auto seam = std::make_unique<WatchingDialogs>();
    seam->stateChoices = stateChoices;
    dialogs = seam.get();
    return startEditor(command.file, std::move(seam));
}

void TestCommandLine::fileLoadsAsFileLoadDoes_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("name in ASCII") << "slot1.zs1";
    // Read in Latin-1, its bytes would name "Sauvegarde Ã©tÃ©.zst".
    QTest::newRow("name with accents") << "Sauvegarde été.zst";
}

void TestCommandLine::fileLoadsAsFileLoadDoes()
{
    QFETCH(QString, name);
    QByteArray image = fixture::validSaveState(7);
    fixture::putLE(image, 6807, 4, 1234567);  // money
    fixture::putLE(image, 7236, 1, 46);       // player 1 weapon: Ninja Star
    const QString path = writeImage(name, image);

    // A name relative to the shell's folder, as typed.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir_->path());
    WatchingDialogs *dialogs = nullptr;
    const std::unique_ptr<frmThalorim> started = start({name}, dialogs);
    QDir::setCurrent(previous);

    QVERIFY(started->isVisible());
    QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->messages.join("; ")));
    QVERIFY(dialogs->unexpected.isEmpty());
    QCOMPARE(started->findChild<QLineEdit *>(QStringLiteral("txtMoney"))->text(), QStringLiteral("1234567"));
    QCOMPARE(started->findChild<QComboBox *>(QStringLiteral("cboWeapon(0)"))->currentText(),
             QStringLiteral("Ninja Star"));
    // Kept absolute, so the save target stays put whatever the current folder.
    const QFileInfo target(started->state().SaveStatePath);
    QVERIFY2(target.isAbsolute(), qPrintable(target.filePath()));
    QCOMPARE(target.canonicalFilePath(), QFileInfo(path).canonicalFilePath());

    load(path);
    QCOMPARE(snapshot(started.get()), snapshot(window_.get()));
    const EditorState &fromStart = started->state();
    const EditorState &fromMenu = window_->state();
    QCOMPARE(fromStart.Experience, fromMenu.Experience);
    QVERIFY(fromStart.WeaponCode == fromMenu.WeaponCode);
    QVERIFY(fromStart.ItemCode == fromMenu.ItemCode);
    QVERIFY(fromStart.SpellFlags == fromMenu.SpellFlags);
    QVERIFY(fromStart.SpecialItemFlags == fromMenu.SpecialItemFlags);
    QVERIFY(fromStart.WeaponFlags == fromMenu.WeaponFlags);
    QVERIFY(fromStart.ArmorFlags == fromMenu.ArmorFlags);
}

void TestCommandLine::fileThatCannotLoadShowsMessageOverEmptyWindow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");  // -1: no file; -2: a folder

    QTest::newRow("missing") << "slot1.zs1" << -1;
    QTest::newRow("folder") << "states" << -2;
    QTest::newRow("too short") << "slot2.zs2" << 7380;
}

void TestCommandLine::fileThatCannotLoadShowsMessageOverEmptyWindow()
{
    QFETCH(QString, name);
    QFETCH(int, size);

    const QString path = dir_->filePath(name);
    if (size == -2)
        QVERIFY(QDir(dir_->path()).mkdir(name));
    else if (size >= 0)
        writeImage(name, fixture::randomBytes(size));
    const QStringList fresh = snapshot(window_.get());

    WatchingDialogs *dialogs = nullptr;
    const std::unique_ptr<frmThalorim> started = start({path}, dialogs);

    // The message File > Load shows for the same file, and nothing else.
    load(path);
    QCOMPARE(dialogs_->messages().size(), 1);
    QCOMPARE(dialogs->messages, dialogs_->messages());
    QCOMPARE(dialogs->shownOverWindow, QList<bool>{true});
    QVERIFY(dialogs->unexpected.isEmpty());

    QVERIFY(started->isVisible());
    QCOMPARE(snapshot(started.get()), fresh);
    QVERIFY(started->state().SaveStatePath.isEmpty());
}

void TestCommandLine::otherKindOfFileIsRefusedOverEmptyWindow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("problem");
    for (const fixture::ForeignFile &f : fixture::foreignFiles())
        QTest::newRow(f.row.constData()) << f.name << f.bytes << f.problem;
}

// Named on the command line, a file of another kind is refused in its own
// words over the empty window, and never touched.
void TestCommandLine::otherKindOfFileIsRefusedOverEmptyWindow()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QString, problem);
    const QString path = writeImage(name, file);
    const QStringList fresh = snapshot(window_.get());

    WatchingDialogs *dialogs = nullptr;
    const std::unique_ptr<frmThalorim> started = start({path}, dialogs);

    QCOMPARE(dialogs->messages,
             QStringList{QStringLiteral("Could not load \"%1\": %2.").arg(QDir::toNativeSeparators(path), problem)});
    QCOMPARE(dialogs->shownOverWindow, QList<bool>{true});
    QCOMPARE(snapshot(started.get()), fresh);
    QVERIFY(started->state().SaveStatePath.isEmpty());
    QVERIFY2(fixture::readFile(path) == file, "the refused file changed");
}

// Standalone bsnes's archive named at the start asks which state to open, as
// File > Load asks, and opens the one chosen.
void TestCommandLine::archiveAsksWhichStateAsFileLoadDoes()
{
    QList<fixture::ZipEntry> entries;
    for (int i = 0; i < 3; ++i) {
        QByteArray wram = fixture::validWram(quint32(60 + i));
        fixture::putLE(wram, 3716, 4, quint32(1000 + i));  // money
        entries.append({QStringLiteral("Quick/Slot %1.bst").arg(i + 1).toLatin1(),
                        fixture::bsnesPacked(fixture::bsnesStandaloneState(wram)), fixture::dosStamp(i)});
    }
    const QString path = writeImage(QStringLiteral("Game.bsz"), fixture::bsnesArchive(entries));

    WatchingDialogs *dialogs = nullptr;
    const std::unique_ptr<frmThalorim> started = start({path}, dialogs, {1});
    QCOMPARE(dialogs->statesAskedFor, QStringList{QStringLiteral("Game.bsz")});
    QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->messages.join("; ")));
    QVERIFY2(dialogs->unexpected.isEmpty(), qPrintable(dialogs->unexpected.join("; ")));
    // The second most recent: slot 2.
    QCOMPARE(started->findChild<QLineEdit *>(QStringLiteral("txtMoney"))->text(), QStringLiteral("1001"));
    QCOMPARE(started->windowTitle(), QStringLiteral("Thalorim - Quick slot 2"));

    dialogs_->stateChoices.append(1);
    load(path);
    QCOMPARE(snapshot(started.get()), snapshot(window_.get()));
}

void TestCommandLine::noArgumentsStartAsBefore()
{
    const CommandLine command = parseCommandLine({QStringLiteral("thalorim-editor")});
    QVERIFY(command.action == CommandLine::Action::OpenWindow);
    QVERIFY(command.file.isEmpty());

    WatchingDialogs *dialogs = nullptr;
    const std::unique_ptr<frmThalorim> started = start({}, dialogs);
    QVERIFY(started->isVisible());
    QVERIFY(dialogs->messages.isEmpty());
    QCOMPARE(snapshot(started.get()), snapshot(window_.get()));
}

void TestCommandLine::answersWithoutWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");  // patterns of the whole output
    QTest::addColumn<QString>("err");

    const QString version = "^thalorim-editor " + QRegularExpression::escape(aboutWindowVersion()) + "\n$";
    const QString usage = R"(Usage: thalorim-editor \[options\] \[FILE\]\n.*-h, --help.*-v, --version.*FILE )";
    const QString nothing = "^$";

    QTest::newRow("--version") << QStringList{"--version"} << 0 << version << nothing;
    QTest::newRow("-v") << QStringList{"-v"} << 0 << version << nothing;
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "^" + usage << nothing;
    QTest::newRow("-h") << QStringList{"-h"} << 0 << "^" + usage << nothing;
    QTest::newRow("two files") << QStringList{"slot1.zs1", "slot2.zs2"} << 2 << nothing
                               << "^thalorim-editor: Give at most one save state to open.\n\n" + usage;
    QTest::newRow("unknown option") << QStringList{"--slot", "1"} << 2 << nothing
                                    << "^thalorim-editor: Unknown option 'slot'.\n\n" + usage;
    QTest::newRow("Qt's own option") << QStringList{"-platform", "offscreen"} << 2 << nothing
                                     << "^thalorim-editor: Unknown option 'platform'.\n\n" + usage;
}

void TestCommandLine::answersWithoutWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // Had it tried to open a window, Qt would abort for want of a display.
    const ProcessRun run = runProcess(QStringLiteral(THALORIM_EDITOR_BINARY), arguments,
                                      environmentWithoutDisplay(), 30000);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.describe()));
    const auto matches = [](const QString &pattern, QString text) {
        // Windows ends the lines of its text streams with CR LF.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption).match(text).hasMatch();
    };
    QVERIFY2(matches(out, run.out), qPrintable("standard output: " + run.out));
    QVERIFY2(matches(err, run.err), qPrintable("standard error: " + run.err));
}

QTEST_MAIN(TestCommandLine)
#include "test_command_line.moc"
