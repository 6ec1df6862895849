// Start-up, and the swaps between the main window and the About window up to
// the end of the program.

#include "tests/support/scripted_dialogs.h"
#include "ui/about_window.h"
#include "ui/main_window.h"
#include "ui/tab_control.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Compared whole with a list's entries, so order counts as much as spelling: "Bomb" at index 9 is
// code 41.
const QStringList kWeaponNames{
    "Steel Sword", "Knight Sword", "Excalibur",   "Axe",          "Battle Axe",
    "Giants Axe",  "Cat Claw",     "Charm Claw",  "Dragon Claw",  "Bomb",
    "Jumbo Bomb",  "Mega Grenade", "Morning Star", "Bow Of Grace", "Ninja Star"};
// aboutThenBackChangesNothing also relies on this order: it chooses index 2 and expects "Seed".
const QStringList kItemNames{"Cure", "Heal", "Seed", "Refresher"};

QStringList entries(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// Qt's list of top-level widgets includes hidden ones and promises no order, so callers compare
// the result with a single window or with an empty list.
QWidgetList visibleWindows()
{
    QWidgetList shown;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible())
            shown << window;
    }
    return shown;
}

// Windows closed with WA_DeleteOnClose go at the next turn of the event loop.
void runDeferredDeletes()
{
    // A null receiver means every object. The event type is named because an ordinary pass over
    // posted events may leave deferred deletes waiting when no event loop is running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs action from the application's event loop, as the program does, and
// tells whether the loop then ended by itself because no window was left.
bool endsTheProgram(const std::function<void()> &action)
{
    // Has to listen before the loop starts, or the signal could be missed.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    bool timedOut = false;
    // Queued, so that action runs once exec() is turning; a quit asked for before exec() would
    // have no effect on it.
    QTimer::singleShot(0, qApp, action);
    QTimer::singleShot(5000, qApp, [&timedOut] {
        timedOut = true;
        QCoreApplication::quit();
    });
    QApplication::exec();
    // A loop ended by the five-second timer's quit() counts as a failure, and so does one that
    // ended without exactly one lastWindowClosed signal.
    return !timedOut && lastClosed.count() == 1;
}

} // namespace

// Runs every test, and every data row, on a main window of its own: init() builds and shows it,
// cleanup() destroys it, so nothing typed or closed in one test reaches the next.
class TestWindows final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startUpFillsLists_data();
    void startUpFillsLists();
    void startUpTexts();
    void startUpKeepsEditorStateAsCreated();
    void startUpShowsOnlyTheMainWindowOnFirstPage();
    void aboutThenBackChangesNothing();
    void aboutCloseBoxBringsMainBack();
    void exitClosesBothWindows_data();
    void exitClosesBothWindows();
    void exitAfterAboutWasClosed();
    void backHasTheFocus();

private:
    // Finds a descendant of the main window by type and full object name; "cboItem(1)" is one
    // name, not an index. A missing element aborts the run through qFatal, so callers use the
    // result without a null check.
    template <typename T>
    T *element(const char *name) const
    {
        auto *found = window_->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no element %s", name);
        return found;
    }
    void chooseAbout() const;
    QPushButton *backButton() const;

    // Not owned: the object was handed to window_, so it is not to be used after window_ is reset.
    ScriptedDialogs *dialogs_ = nullptr;
    std::unique_ptr<frmThalorim> window_;
};

void TestWindows::init()
{
    auto dialogs = std::make_unique<ScriptedDialogs>();
    // Taken before the move below, which leaves the local pointer empty.
    dialogs_ = dialogs.get();
    window_ = std::make_unique<frmThalorim>(std::move(dialogs));
    window_->show();
    // show() only asks for the window; the tests start once the system has really put it on the
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TestWindows::cleanup()
{
    // Read before window_ is reset, while the dialogs still exist. A dialog no test had prepared
    // for fails here, even if the test itself passed.
    QVERIFY2(dialogs_->unexpected.isEmpty(), qPrintable(dialogs_->unexpected.join(", ")));
    window_.reset();
    runDeferredDeletes();
    // Hidden top-level widgets may remain; a visible one fails the test.
    QVERIFY(QApplication::topLevelWidgets().isEmpty() || visibleWindows().isEmpty());
}

// Triggers the action directly, without opening the menu, so the swap of windows has been made
// when this returns.
void TestWindows::chooseAbout() const
{
    element<QAction>("mnuAbout")->trigger();
}

// Looked up anew at each call, because closing the About window destroys it and a later one has
// another button. Null while there is no About window.
QPushButton *TestWindows::backButton() const
{
    frmAbout *about = window_->aboutWindow();
    return about ? about->findChild<QPushButton *>(QStringLiteral("cmdBack")) : nullptr;
}

void TestWindows::startUpFillsLists_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("cboWeapon(0)") << "cboWeapon(0)" << kWeaponNames;
    QTest::newRow("cboWeapon(1)") << "cboWeapon(1)" << kWeaponNames;
    QTest::newRow("cboItem(0)") << "cboItem(0)" << kItemNames;
    QTest::newRow("cboItem(1)") << "cboItem(1)" << kItemNames;
    QTest::newRow("cboItem(2)") << "cboItem(2)" << kItemNames;
    QTest::newRow("cboItem(3)") << "cboItem(3)" << kItemNames;
}

// Entry i stands for code 32 + i (weapons) or 16 + i (items); nothing is
// chosen before a save state is loaded.
void TestWindows::startUpFillsLists()
{
    QFETCH(QString, list);
    QFETCH(QStringList, names);

    // Not element(): here a missing list fails its own row and lets the others run.
    const auto *box = window_->findChild<QComboBox *>(list);
    QVERIFY(box);
    QCOMPARE(entries(box), names);
    // A QComboBox normally selects its first entry when it is filled, so -1 has to be set on
    // purpose.
    QCOMPARE(box->currentIndex(), -1);
    QCOMPARE(box->currentText(), QString());
}

void TestWindows::startUpTexts()
{
    const QStringList zeroes{"txtQty(0)", "txtQty(1)", "txtQty(2)", "txtQty(3)"};
    int boxes = 0;
    const auto edits = window_->findChildren<QLineEdit *>();
    for (const QLineEdit *box : edits) {
        // The inner line edit of an editable combo box is not a box of its own and would upset the
        // count below.
        if (qobject_cast<QComboBox *>(box->parentWidget()))
            continue;
        QString expected;
        if (box->objectName() == QLatin1String("txtExp"))
            expected = QStringLiteral("Enter amount");
        else if (zeroes.contains(box->objectName()))
            expected = QStringLiteral("0");
        // For the other boxes expected stays a null QString, which compares equal to an empty
        // text.
        QVERIFY2(box->text() == expected, qPrintable(box->objectName()));
        QVERIFY(!box->isReadOnly());
        // Counted because the loop alone would also pass if boxes were missing; the sum below
        // comes to 27.
        ++boxes;
    }
    // txtMoney, txtExp, txtHP(0..3), txtMP(0..5), txtStat(0..10), txtQty(0..3)
    QCOMPARE(boxes, 1 + 1 + 4 + 6 + 11 + 4);

    const auto checks = window_->findChildren<QCheckBox *>();
    QCOMPARE(checks.size(), 8 + 8 + 12 + 12);
    for (const QCheckBox *check : checks)
        QVERIFY2(!check->isChecked(), qPrintable(check->objectName()));
}

void TestWindows::startUpKeepsEditorStateAsCreated()
{
    const EditorState &state = window_->state();
    QCOMPARE(state.SaveStatePath, QString());
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(state.WeaponCode, (std::array<quint8, 2>{0, 0}));
    QCOMPARE(state.ItemCode, (std::array<quint8, 4>{0, 0, 0, 0}));
    QCOMPARE(state.SpecialItemFlags, (std::array<quint8, 2>{0, 0}));
    QCOMPARE(state.SpellFlags, (std::array<quint8, 4>{0, 0, 0, 0}));
    QCOMPARE(state.WeaponFlags, (std::array<quint8, 2>{0, 0}));
    QCOMPARE(state.ArmorFlags, (std::array<quint8, 3>{0, 0, 0}));
    QCOMPARE(state.Experience, 0);
    QCOMPARE(state.SpecialEditActive, false);
    QCOMPARE(state.SpellEditActive, false);
    QVERIFY(dialogs_->shown.isEmpty());
}

void TestWindows::startUpShowsOnlyTheMainWindowOnFirstPage()
{
    auto *tabs = element<TabControl>("SSTab1");
    QCOMPARE(tabs->currentIndex(), 0);
    // The About window exists from the start but is hidden, which is why exitClosesBothWindows has
    // to see it go too.
    QVERIFY(window_->aboutWindow());
    QVERIFY(!window_->aboutWindow()->isVisible());
    QCOMPARE(visibleWindows(), QWidgetList{window_.get()});

    // Nothing of "Items 2" and "Magic" shows before the user goes there.
    for (int page : {4, 5}) {
        // isVisible() is false for a widget whose parent is hidden, so this holds as long as the
        // whole page is hidden. Pages count from 0: these are the fifth and the sixth.
        const auto elements = tabs->page(page)->findChildren<QWidget *>();
        for (const QWidget *shown : elements)
            QVERIFY2(!shown->isVisible(), qPrintable(shown->objectName()));
    }
}

void TestWindows::aboutThenBackChangesNothing()
{
    auto *tabs = element<TabControl>("SSTab1");
    // Page, quantity, item and money all get values that differ from those at start-up, so a
    // window built anew or reset would show.
    tabs->setCurrentIndex(3);
    element<QLineEdit>("txtQty(2)")->setText(QStringLiteral("42"));
    element<QComboBox>("cboItem(1)")->setCurrentIndex(2);
    element<QLineEdit>("txtMoney")->setText(QStringLiteral("1234"));

    chooseAbout();
    // A QPointer turns null when its object is destroyed, so the check after "Back" tells a hidden
    // window from a deleted one.
    QPointer<frmAbout> about = window_->aboutWindow();
    QVERIFY(about);
    QVERIFY(!window_->isVisible());
    QVERIFY(about->isVisible());
    QCOMPARE(visibleWindows(), QWidgetList{about.data()});

    backButton()->click();
    // Gives a pending delete the chance to happen; without it the pointer would look alive either
    // way.
    runDeferredDeletes();
    QVERIFY(window_->isVisible());
    QVERIFY(about);
    QVERIFY(!about->isVisible());
    QCOMPARE(window_->aboutWindow(), about.data());
    QCOMPARE(tabs->currentIndex(), 3);
    QCOMPARE(element<QLineEdit>("txtQty(2)")->text(), QStringLiteral("42"));
    QCOMPARE(element<QComboBox>("cboItem(1)")->currentText(), QStringLiteral("Seed"));
    QCOMPARE(element<QLineEdit>("txtMoney")->text(), QStringLiteral("1234"));

    // The same window comes back at once.
    chooseAbout();
    QCOMPARE(window_->aboutWindow(), about.data());
    QVERIFY(about->isVisible());
    QVERIFY(!window_->isVisible());
}

void TestWindows::aboutCloseBoxBringsMainBack()
{
    chooseAbout();
    QPointer<frmAbout> first = window_->aboutWindow();
    // Unlike "Back", closing destroys the window: the main window returns at once, the About
    // window goes with the deferred deletes, and aboutWindow() is then null.
    QVERIFY(first->close());
    QVERIFY(window_->isVisible());
    runDeferredDeletes();
    QVERIFY(first.isNull());
    QVERIFY(!window_->aboutWindow());

    chooseAbout();
    // Built anew on demand, so its texts are checked again here.
    frmAbout *second = window_->aboutWindow();
    QVERIFY(second);
    QVERIFY(second->isVisible());
    QVERIFY(!window_->isVisible());
    QCOMPARE(second->findChild<QLabel *>(QStringLiteral("lblStuff"))->text(),
             QStringLiteral("This program is a creation from Brannoc."));
    QCOMPARE(second->findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("Version 1.1"));
    QCOMPARE(second->findChild<QLabel *>(QStringLiteral("lblSig"))->text(), QStringLiteral("Brannoc"));
    QCOMPARE(backButton()->text(), QStringLiteral("Back"));
}

void TestWindows::exitClosesBothWindows_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("File > Exit") << true;
    QTest::newRow("close box") << false;
}

// With the About window hidden since start-up, no window may stay behind.
void TestWindows::exitClosesBothWindows()
{
    QFETCH(bool, byMenu);

    QPointer<frmAbout> about = window_->aboutWindow();
    QVERIFY(about);
    // Both ways out have to end the event loop by themselves, not merely hide the main window.
    QVERIFY(endsTheProgram([this, byMenu] {
        if (byMenu)
            element<QAction>("mnuExit")->trigger();
        else
            window_->close();
    }));

    // The About window is destroyed, while the main one is only closed: window_ still owns it, so
    // the next line may use it.
    QVERIFY(about.isNull());
    QVERIFY(!window_->isVisible());
    QVERIFY(visibleWindows().isEmpty());
}

// The same exit when aboutWindow() is already null, so the way out cannot count on an About
// window.
void TestWindows::exitAfterAboutWasClosed()
{
    chooseAbout();
    QVERIFY(window_->aboutWindow()->close());
    runDeferredDeletes();
    QVERIFY(!window_->aboutWindow());
    QVERIFY(window_->isVisible());

    QVERIFY(endsTheProgram([this] { element<QAction>("mnuExit")->trigger(); }));
    QVERIFY(!window_->isVisible());
    QVERIFY(visibleWindows().isEmpty());
}

// "Back" is the About window's only focusable element, so the keys that press
// a focused button press it.
void TestWindows::backHasTheFocus()
{
    chooseAbout();
    frmAbout *about = window_->aboutWindow();
    // Activation comes from the window system some time after show(), and no widget has the focus
    // before it.
    QVERIFY(QTest::qWaitForWindowActive(about, 30000));
    QPushButton *back = backButton();
    // Under Wine, with the other window suites running beside it, the
    // activation and the focus have been seen to take eight to twelve seconds.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), back, 30000);
    // A default or auto-default button in a dialog would also be pressed by Return.
    QVERIFY(!back->isDefault());
    QVERIFY(!back->autoDefault());

    const auto elements = about->findChildren<QWidget *>();
    for (const QWidget *other : elements) {
        if (other != back)
            QVERIFY2(other->focusPolicy() == Qt::NoFocus, qPrintable(other->objectName()));
    }

    // Return and Escape are not tied to the button; Space presses it.
    QTest::keyClick(about, Qt::Key_Escape);
    // Both keys go to the window itself, and it must still be there afterwards.
    QTest::keyClick(about, Qt::Key_Return);
    QVERIFY(about->isVisible());
    // keyClick sends press and release; a button clicks on the release of Space.
    QTest::keyClick(back, Qt::Key_Space);
    QVERIFY(!about->isVisible());
    QVERIFY(window_->isVisible());

    // Shown again, it still has the focus on "Back".
    chooseAbout();
    // "Back" only hid the window, so the button found earlier is still the one to expect.
    QVERIFY(QTest::qWaitForWindowActive(about, 30000));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), back, 30000);
}

// Makes the QApplication that widgets need, then runs the private slots. The .moc file is included
// after it because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestWindows)
#include "test_windows.moc"
