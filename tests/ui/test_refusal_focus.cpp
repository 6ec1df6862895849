// Where a refused save leaves the user: on the page of the box at fault, with
// the keyboard focus in it and its text selected, whichever way they saved.

#include "tests/support/save_state_fixture.h"
#include "tests/support/window_test.h"
#include "ui/tab_control.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

namespace {

enum class SaveBy { Button, Menu, CtrlS };

} // namespace

// Lets SaveBy be a column of the test tables below. The macro specialises a Qt template, so it has
// to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(SaveBy)

class TestRefusalFocus final : public WindowTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusalTakesUserToTheBox_data();
    void refusalTakesUserToTheBox();
    void fileRefusalsMoveNothing_data();
    void fileRefusalsMoveNothing();

private:
    TabControl *tabs() const { return element<TabControl>(QStringLiteral("SSTab1")); }
    // Shows a page as a click on its tab would, answering its prompt No.
    void showPage(int page);
    void saveBy(SaveBy way);
};

void TestRefusalFocus::init()
{
    openWindow();
}

void TestRefusalFocus::cleanup()
{
    closeWindow();
}

// The answer is queued before the switch because the prompt is raised while the page changes. Page
// 5 queues one No, page 3 queues nothing.
void TestRefusalFocus::showPage(int page)
{
    if (page >= 4)
        dialogs_->answers.append(false);
    tabs()->setCurrentIndex(page);
}

// Something must already have the focus when the way is CtrlS, since the key is sent to the
// focused widget; both tests call setFocus() beforehand.
void TestRefusalFocus::saveBy(SaveBy way)
{
    switch (way) {
    case SaveBy::Button:
        save();
        break;
    case SaveBy::Menu:
        element<QAction>(QStringLiteral("mnuSave"))->trigger();
        break;
    case SaveBy::CtrlS:
        // Sent to whatever has the focus, so the shortcut has to work from the Save button in one
        // test and from inside a text box in the other.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        break;
    }
}

// Each row starts on a page other than the target's, so the refusal has to change the page. Most
// numbers sit just past their limit, such as 100 against 99, 256 against 255 and 65536 against
// 65535.
void TestRefusalFocus::refusalTakesUserToTheBox_data()
{
    QTest::addColumn<QString>("target");  // the box or list at fault
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("startPage");
    QTest::addColumn<SaveBy>("way");
    QTest::addColumn<int>("page");        // of the target
    QTest::addColumn<QString>("message");

    // Names count from 0 and messages from 1: cboWeapon(1) is reported as Player 2 Weapon, and
    // cboItem(3) below as Item 4.
    QTest::newRow("weapon list") << "cboWeapon(1)" << "Rusty Spoon" << 0 << SaveBy::CtrlS << 2
                                 << "Please choose Player 2 Weapon from the list";
    QTest::newRow("item list") << "cboItem(3)" << "Potion" << 5 << SaveBy::Button << 3
                               << "Please choose Item 4 from the list";
    QTest::newRow("money") << "txtMoney" << "10,000,000" << 3 << SaveBy::Menu << 0
                           << "Please set Money to 9,999,999 or below";
    QTest::newRow("experience") << "txtExp" << "10000000" << 0 << SaveBy::CtrlS << 1
                                << "Please set EXP to 9,999,999 or below";
    QTest::newRow("quantity") << "txtQty(2)" << "100" << 2 << SaveBy::Button << 3
                              << "Please set all items to 99 or below";
    QTest::newRow("hit points") << "txtHP(3)" << "65536" << 4 << SaveBy::Menu << 2
                                << "Please set all HP and Max HP to 65535 or below";
    QTest::newRow("magic points") << "txtMP(1)" << "100" << 3 << SaveBy::CtrlS << 1
                                  << "Please set all MP to 99 or below";
    QTest::newRow("stats") << "txtStat(9)" << "256" << 1 << SaveBy::Button << 2
                           << "Please set all stats to 255 or below";
    QTest::newRow("not a number") << "txtStat(0)" << "ten" << 5 << SaveBy::Menu << 1
                                  << "Please enter a number for Player 1 Defense";
    // The one row that breaks a lower bound: 19 is a valid number and well under 255, but this box
    // takes nothing below 20.
    QTest::newRow("below what the field holds") << "txtStat(5)" << "19" << 0 << SaveBy::CtrlS << 2
                                                << "Please set Player 2 Attack to 20 or above";
}

void TestRefusalFocus::refusalTakesUserToTheBox()
{
    QFETCH(QString, target);
    QFETCH(QString, text);
    QFETCH(int, startPage);
    QFETCH(SaveBy, way);
    QFETCH(int, page);
    QFETCH(QString, message);

    const QByteArray before = fixture::validSaveState(83);
    const QString path = writeImage("state.zst", before);
    load(path);
    // QApplication::focusWidget() is null while no window of the program is active, and both the
    // Ctrl+S route and the focus checks depend on it.
    showActive();

    // A null result is expected here: it means the target is a plain text box. For a list the text
    // is typed into its inner line edit, so the rest of the test can treat both kinds alike.
    auto *list = window_->findChild<QComboBox *>(target);
    QLineEdit *edit = list ? list->lineEdit() : element<QLineEdit>(target);
    edit->setText(text);
    showPage(startPage);
    // Guards the table: with the target's page already open, the page check after the save would
    // prove nothing.
    QVERIFY(tabs()->currentIndex() != page);
    // Parks the focus away from the target, so that finding it in the box later shows that the
    // refusal moved it.
    element<QWidget>(QStringLiteral("cmdSave"))->setFocus();
    // Counted after showPage(), because a start on page 4 or 5 may already have added a prompt,
    // which must not be blamed on the save.
    const qsizetype shownBefore = dialogs_->shown.size();
    saveBy(way);

    QCOMPARE(dialogs_->messages(), QStringList{message});
    QCOMPARE(dialogs_->shown.size(), shownBefore + 1);  // no page prompt on the way to the box
    QCOMPARE(tabs()->currentIndex(), page);
    QWidget *focused = QApplication::focusWidget();
    // The line edit of an editable combo box hands its focus to the combo box, so for a list Qt
    // may report either one as focused. hasFocus() below follows that hand-over and holds in both
    // cases.
    QVERIFY2(focused == edit || (list && focused == list),
             qPrintable("the focus is in " + (focused ? focused->objectName() : QStringLiteral("nothing"))));
    QVERIFY(edit->hasFocus());
    QCOMPARE(edit->selectedText(), edit->text());
    // Two empty strings would pass the selection check above, so the text must also be there.
    QVERIFY(!edit->text().isEmpty());
    QVERIFY2(fixture::readFile(path) == before, "a refused save changed the file");
}

void TestRefusalFocus::fileRefusalsMoveNothing_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<SaveBy>("way");
    QTest::newRow("file gone") << true << SaveBy::CtrlS;
    QTest::newRow("no file loaded") << false << SaveBy::Button;
}

// Nothing the user can fix in a box: the page and the focus stay.
void TestRefusalFocus::fileRefusalsMoveNothing()
{
    QFETCH(bool, loaded);
    QFETCH(SaveBy, way);

    if (loaded) {
        const QString path = writeImage("state.zst", fixture::validSaveState(89));
        load(path);
        // Removed only after loading, so the window still holds a loaded state whose file is gone
        // by the time of the save.
        QVERIFY(QFile::remove(path));
    }
    showActive();
    // A box on another page is wrong too, and must not be where the user is taken.
    element<QLineEdit>(QStringLiteral("txtMoney"))->setText("10,000,000");
    showPage(2);
    // The text is valid and the cursor stands between its two digits. Selecting the text, or
    // moving the cursor to either end, would show in the last two checks.
    QLineEdit *where = element<QLineEdit>(QStringLiteral("txtMP(4)"));
    where->setText("42");
    where->setFocus();
    where->setCursorPosition(1);
    // Drops whatever loading and the page change put there, so that the count below covers the
    // save alone.
    dialogs_->shown.clear();
    saveBy(way);

    QCOMPARE(dialogs_->messages().size(), 1);
    // The refusal for the wrong Money box begins with "Please set", so this shows that the file
    // problem was reported in its place.
    QVERIFY2(!dialogs_->messages().first().startsWith("Please set"),
             qPrintable("not a file refusal: " + dialogs_->messages().first()));
    QCOMPARE(tabs()->currentIndex(), 2);
    QCOMPARE(QApplication::focusWidget(), where);
    QVERIFY(!where->hasSelectedText());
    QCOMPARE(where->cursorPosition(), 1);
}

QTEST_MAIN(TestRefusalFocus)
#include "test_refusal_focus.moc"
