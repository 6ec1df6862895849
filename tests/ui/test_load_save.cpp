// Loading a save state into the window and saving it back, through the
// window's own commands, with the file compared byte for byte.

#include "fields/field_map.h"
#include "tests/support/foreign_fixture.h"
#include "tests/support/save_state_fixture.h"
#include "tests/support/window_test.h"
#include "ui/tab_control.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <iterator>
#include <memory>

using fixture::getLE;
using fixture::putLE;

namespace {

// The two messages checked most often here. They are compared as exact text, so a changed word or
// exclamation mark in the window has to be changed here too.
const QString kSaved = QStringLiteral("Saved, Happy Gaming!");
const QString kPleaseLoad = QStringLiteral("Please load a file");

} // namespace

// Each test follows the same path: build an image in memory, write it into the test's folder, load
// it through the window, edit controls by name, save, then read the file back and compare it with
// an image patched by hand. The shared state is the window in window_ and the record of dialogs in
// dialogs_. Messages add up across several saves within one test, so later checks compare the
// whole list or its last entry. Images come from numbered seeds, so a failing row can be run again
// with the same bytes.
class TestLoadSave final : public WindowTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // QtTest pairs a slot with the slot of the same name plus _data and runs it once for each row
    // added there. Renaming one of the two without the other breaks the pair, and QFETCH then
    // finds no columns.
    void loadShowsEveryBoxAndCode_data();
    void loadShowsEveryBoxAndCode();
    void loadKeepsExperienceBoxAndCheckBoxes();
    void saveWithoutEditsKeepsEveryByte();
    void savedValueIsEncoded_data();
    void savedValueIsEncoded();
    void editedRoundTripMatchesExpectedImage();
    void refusedSaveLeavesFileUnchanged_data();
    void refusedSaveLeavesFileUnchanged();
    void loadedExperienceOverBoundIsRefusedUntilTyped();
    void everyBoundIsAcceptedAndTheNextRefused_data();
    void everyBoundIsAcceptedAndTheNextRefused();
    void refusedTypedExperienceStaysTaken();
    void textAtLengthLimitIsRefused_data();
    void textAtLengthLimitIsRefused();
    void correctedSaveSucceedsAfterRefusal();
    void listTextsBecomeCodes_data();
    void listTextsBecomeCodes();
    void listRuleHoldsWithFocusLeftOrKept_data();
    void listRuleHoldsWithFocusLeftOrKept();
    void codeOutsideTableClearsListAndIsKept();
    void loadShowsEntryOverTypedText();
    void cancelBeforeAnyLoad();
    void cancelAfterLoadKeepsEdits();
    void secondFileBecomesSaveTarget();
    void unreadableFileChangesNothing_data();
    void unreadableFileChangesNothing();
    void saveIntoUnwritableFileIsRefused_data();
    void saveIntoUnwritableFileIsRefused();
    void droppedFileLoadsAsConfirmed_data();
    void droppedFileLoadsAsConfirmed();
    void droppedFileOfOtherKindIsRefused_data();
    void droppedFileOfOtherKindIsRefused();
    void otherDragsAreNotTaken_data();
    void otherDragsAreNotTaken();

private:
    // Controls are looked up by object name, and the index in parentheses is part of that name:
    // "txtHP(2)" is one name, not an array access.
    QLineEdit *box(const QString &name) const { return element<QLineEdit>(name); }
    QComboBox *list(const QString &name) const { return element<QComboBox>(name); }

    // Every box text and list text of this window, for "nothing changed" checks.
    QStringList snapshot() const;
    // A valid save state whose weapons are 40 (Dragon Claw) and items 18 (Seed).
    static QByteArray withListCodes(quint32 seed);
};

// QtTest calls this before each test function and, for a test with data, before each row. Every
// row therefore starts with a window that has no file loaded and no edits left from the row
// before.
void TestLoadSave::init()
{
    openWindow();
}

// Runs after each row, also when a check in it has failed, so a failed row does not leave its
// window open for the next one.
void TestLoadSave::cleanup()
{
    closeWindow();
}

QStringList TestLoadSave::snapshot() const
{
    return WindowTest::snapshot(window_.get());
}

QByteArray TestLoadSave::withListCodes(quint32 seed)
{
    // Starts from a state that a save accepts and overwrites only the list codes. Tests that leave
    // a list empty then know which code must still be in the file: 40 for a weapon, 18 for an
    // item.
    QByteArray bytes = fixture::validSaveState(seed);
    // The weapon bytes of player 1 and player 2. They lie 128 bytes apart, as do the other fields
    // both players have in these tests, for example the hit points at 7207 and 7335.
    for (int o : {7236, 7364})
        putLE(bytes, o, 1, 40);
    // The codes of the four item slots. They are two bytes apart because each code is followed by
    // its quantity: 6833 is the code of item 1 and 6834 its quantity.
    for (int o : {6833, 6835, 6837, 6839})
        putLE(bytes, o, 1, 18);
    return bytes;
}

void TestLoadSave::loadShowsEveryBoxAndCode_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("width");
    QTest::addColumn<uint>("stored");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("shown");

    // Money is read as a signed 32-bit number, so four FF bytes show as -1. Hit points are
    // unsigned: the rows with 32768 and 65535 would show negative numbers if those two bytes were
    // read as signed.
    QTest::newRow("money -1") << 6807 << 4 << 0xFFFFFFFFu << "txtMoney" << "-1";
    QTest::newRow("money max") << 6807 << 4 << 9999999u << "txtMoney" << "9999999";
    QTest::newRow("p1 hp 32768") << 7207 << 2 << 0x8000u << "txtHP(0)" << "32768";
    QTest::newRow("p1 max hp 65535") << 7209 << 2 << 0xFFFFu << "txtHP(1)" << "65535";
    QTest::newRow("p2 hp") << 7335 << 2 << 258u << "txtHP(2)" << "258";
    QTest::newRow("p2 max hp") << 7337 << 2 << 0u << "txtHP(3)" << "0";
    QTest::newRow("p1 wizard mp") << 7213 << 1 << 99u << "txtMP(2)" << "99";
    QTest::newRow("p2 white mp") << 7339 << 1 << 7u << "txtMP(3)" << "7";
    QTest::newRow("p1 defense") << 7222 << 1 << 255u << "txtStat(0)" << "255";
    QTest::newRow("p1 evade") << 7252 << 1 << 1u << "txtStat(4)" << "1";
    // The attack of player 2 is shown 20 higher than it is stored. A stored 0 shows as 20 and a
    // stored 255 as 275, which does not fit a byte, so the sum has to be made in a wider type.
    QTest::newRow("p2 attack 0") << 7349 << 1 << 0u << "txtStat(5)" << "20";
    QTest::newRow("p2 attack 255") << 7349 << 1 << 255u << "txtStat(5)" << "275";
    QTest::newRow("p2 defense") << 7350 << 1 << 42u << "txtStat(6)" << "42";
    QTest::newRow("p2 evade") << 7380 << 1 << 9u << "txtStat(10)" << "9";
    QTest::newRow("item 1 qty") << 6834 << 1 << 99u << "txtQty(0)" << "99";
    QTest::newRow("item 4 qty") << 6840 << 1 << 3u << "txtQty(3)" << "3";
    QTest::newRow("p1 weapon 35") << 7236 << 1 << 35u << "cboWeapon(0)" << "Axe";
    QTest::newRow("p2 weapon 46") << 7364 << 1 << 46u << "cboWeapon(1)" << "Ninja Star";
    QTest::newRow("p1 weapon 32") << 7236 << 1 << 32u << "cboWeapon(0)" << "Steel Sword";
    QTest::newRow("item 1 code 16") << 6833 << 1 << 16u << "cboItem(0)" << "Cure";
    QTest::newRow("item 4 code 19") << 6839 << 1 << 19u << "cboItem(3)" << "Refresher";
    // The weapon table runs from 32 to 46 and the item table from 16 to 19. The codes 47 and 15
    // lie just outside, one past the end and one before the start, and must leave the list empty
    // instead of showing a neighbouring entry.
    QTest::newRow("p1 weapon 47") << 7236 << 1 << 47u << "cboWeapon(0)" << "";
    QTest::newRow("item 2 code 15") << 6835 << 1 << 15u << "cboItem(1)" << "";
}

void TestLoadSave::loadShowsEveryBoxAndCode()
{
    QFETCH(int, offset);
    QFETCH(int, width);
    QFETCH(uint, stored);
    QFETCH(QString, element);
    QFETCH(QString, shown);

    // Random bytes are enough here because a load shows values without holding them to the bounds
    // of a save. Only the field under test gets a chosen value.
    QByteArray bytes = fixture::randomBytes();
    putLE(bytes, offset, width, stored);
    const QString path = writeImage("state.zst", bytes);
    load(path);

    QVERIFY2(dialogs_->shown.size() == 1, "only the file dialog should have been shown");
    QCOMPARE(window_->state().SaveStatePath, path);
    // The same rows serve text boxes and lists. If no QLineEdit has the name, the element must be
    // one of the lists, and its index is checked as well as its text.
    if (auto *b = window_->findChild<QLineEdit *>(element)) {
        QCOMPARE(b->text(), shown);
    } else {
        QComboBox *c = list(element);
        QCOMPARE(c->currentText(), shown);
        // An empty expected text means that no entry may be selected, hence -1. The text alone
        // would not prove it, since an editable list can show a text that does not belong to its
        // current index.
        QCOMPARE(c->currentIndex(), c->findText(shown) >= 0 && !shown.isEmpty() ? c->findText(shown) : -1);
    }
    // A load must only read. The file is compared with the image after the window has taken its
    // values from it.
    QCOMPARE(fixture::readFile(path), bytes);
}

// Covers the values a load takes into the state without showing them. The experience box keeps its
// prompt and the check boxes stay clear, so a test that looked at the controls alone could not
// tell whether these bytes had been read.
void TestLoadSave::loadKeepsExperienceBoxAndCheckBoxes()
{
    QByteArray bytes = fixture::randomBytes();
    // 0x98967F is 9,999,999, stored in three bytes with the lowest first. The flag bytes below
    // differ from one another, so a field read from a neighbour's offset gives a wrong value and
    // not a match by chance.
    putLE(bytes, 7204, 3, 0x98967F);
    putLE(bytes, 7243, 1, 0xA5);
    putLE(bytes, 7372, 1, 0x3C);
    putLE(bytes, 6842, 1, 0x81);
    putLE(bytes, 7237, 1, 0x12);
    putLE(bytes, 7242, 1, 0x34);
    load(writeImage("state.zst", bytes));

    QCOMPARE(box("txtExp")->text(), QStringLiteral("Enter amount"));
    const EditorState &s = window_->state();
    QCOMPARE(s.Experience, 9999999);
    QCOMPARE(s.SpellFlags[0], quint8(0xA5));
    QCOMPARE(s.SpellFlags[3], quint8(0x3C));
    QCOMPARE(s.SpecialItemFlags[1], quint8(0x81));
    QCOMPARE(s.WeaponFlags[0], quint8(0x12));
    QCOMPARE(s.ArmorFlags[2], quint8(0x34));
    // The loaded flag bytes have bits set, for example 0xA5, so a load that passed them on to the
    // check boxes would leave at least one of them checked.
    for (const QCheckBox *c : window_->findChildren<QCheckBox *>())
        QVERIFY2(!c->isChecked(), qPrintable(c->objectName() + " was checked by a load"));
    QVERIFY(!s.SpecialEditActive && !s.SpellEditActive);
}

void TestLoadSave::saveWithoutEditsKeepsEveryByte()
{
    const QByteArray bytes = fixture::validSaveState(7);
    const QString path = writeImage("state.zs1", bytes);
    // Gives the file a set of permissions of its own, so that a save which put a new file in place
    // of the old one with default permissions would show up in the last check.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    load(path);
    save();

    QCOMPARE(dialogs_->messages(), QStringList{kSaved});
    const ScriptedDialogs::Shown &last = dialogs_->shown.last();
    // The success message carries a title and the exclamation icon. Refusals come with an empty
    // title, which refusedSaveLeavesFileUnchanged checks.
    QCOMPARE(last.title, QStringLiteral("Thalorim"));
    QVERIFY(last.icon == DialogSeam::Icon::Exclamation);
    QVERIFY2(fixture::readFile(path) == bytes, "a save without edits changed the file");
    QCOMPARE(QFile::permissions(path), permissions);
}

void TestLoadSave::savedValueIsEncoded_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("money -1") << "txtMoney" << "-1" << 6807 << QByteArray::fromHex("FFFFFFFF");
    // Commas between groups of three digits are accepted in a number. 9,999,999 is 0x98967F and is
    // written lowest byte first as 7F 96 98 00. Experience has only three bytes, so the same value
    // ends there without the zero byte.
    QTest::newRow("money 9,999,999") << "txtMoney" << "9,999,999" << 6807 << QByteArray::fromHex("7F969800");
    QTest::newRow("experience 5000") << "txtExp" << "5000" << 7204 << QByteArray::fromHex("881300");
    QTest::newRow("experience max") << "txtExp" << "9999999" << 7204 << QByteArray::fromHex("7F9698");
    // The fraction is rounded away before the bound is applied to experience, so 9999999.4 becomes
    // 9999999 and passes. Money treats the same text differently: a row of
    // refusedSaveLeavesFileUnchanged has it refused.
    QTest::newRow("experience 9999999.4") << "txtExp" << "9999999.4" << 7204 << QByteArray::fromHex("7F9698");
    QTest::newRow("p1 hp 300") << "txtHP(0)" << "300" << 7207 << QByteArray::fromHex("2C01");
    QTest::newRow("p1 max hp 65535") << "txtHP(1)" << "65535" << 7209 << QByteArray::fromHex("FFFF");
    // Blanks around the number are ignored. 258 is 0x0102, whose two bytes differ, so a swapped
    // byte order would be seen.
    QTest::newRow("p2 max hp 258") << "txtHP(3)" << " 258 " << 7337 << QByteArray::fromHex("0201");
    QTest::newRow("p1 black mp 99") << "txtMP(1)" << "99" << 7212 << QByteArray::fromHex("63");
    QTest::newRow("p2 wizard mp") << "txtMP(5)" << "0" << 7341 << QByteArray::fromHex("00");
    // Saving undoes the 20 that a load adds to the attack: 20 is written as 0, and 255 as 235,
    // which is EB.
    QTest::newRow("attack 20") << "txtStat(5)" << "20" << 7349 << QByteArray::fromHex("00");
    QTest::newRow("attack 255") << "txtStat(5)" << "255" << 7349 << QByteArray::fromHex("EB");
    QTest::newRow("p2 defense") << "txtStat(6)" << "200" << 7350 << QByteArray::fromHex("C8");
    QTest::newRow("p1 accuracy") << "txtStat(3)" << "17" << 7251 << QByteArray::fromHex("11");
    QTest::newRow("p2 evade") << "txtStat(10)" << "255" << 7380 << QByteArray::fromHex("FF");
    // A half goes to the even neighbour: 12.5 becomes 12 (0C) and 13.5 becomes 14 (0E). Rounding
    // halves up would give 13 for the first, and cutting the fraction off would give 13 for the
    // second, so the two rows together rule out both.
    QTest::newRow("qty 12.5 to even") << "txtQty(0)" << "12.5" << 6834 << QByteArray::fromHex("0C");
    QTest::newRow("qty 13.5 to even") << "txtQty(3)" << "13.5" << 6840 << QByteArray::fromHex("0E");
    // -0.4 rounds to 0 and is accepted, although the typed number is below the lower bound of 0.
    QTest::newRow("qty -0.4") << "txtQty(1)" << "-0.4" << 6836 << QByteArray::fromHex("00");
}

void TestLoadSave::savedValueIsEncoded()
{
    QFETCH(QString, element);
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(QByteArray, written);

    const QByteArray before = fixture::validSaveState(3);
    const QString path = writeImage("state.zst", before);
    load(path);
    // The experience box is filled after the load because a load does not put the file's
    // experience there. For the other boxes the text replaces what the load has shown.
    box(element)->setText(text);
    save();

    QCOMPARE(dialogs_->messages(), QStringList{kSaved});
    QByteArray expected = before;
    // The replaced range is as long as the new bytes, so the image keeps its size and the offsets
    // behind the field stay right.
    expected.replace(offset, written.size(), written);
    const QByteArray after = fixture::readFile(path);
    // Compares the edited field first, as hex, so that a wrong encoding is reported with its
    // bytes. The check after it covers the rest of the file but can only say that something
    // differs.
    QCOMPARE(after.mid(offset, written.size()).toHex(), written.toHex());
    QVERIFY2(after == expected, "bytes other than the edited field changed");
}

// Edits several kinds of field in one save and compares the whole image, to show that the fields
// do not disturb each other when they are written together.
void TestLoadSave::editedRoundTripMatchesExpectedImage()
{
    // Not seed 11: its random first bytes are an OpenPGP key's mark to
    // libmagic, and a file with no header that libmagic names is refused.
    QByteArray before = fixture::validSaveState(12);
    putLE(before, 7236, 1, 40);  // p1 weapon: Dragon Claw
    // Code 0 has no entry, so this list is empty after the load. The edit below then shows that a
    // slot with an unknown code can be given a known one.
    putLE(before, 7364, 1, 0);   // p2 weapon outside the table
    putLE(before, 6835, 1, 18);  // item 2: Seed
    const QString path = writeImage("state.zst", before);
    load(path);

    box("txtMoney")->setText("1,234,567");
    box("txtExp")->setText("5000");
    box("txtHP(0)")->setText("300");
    box("txtStat(5)")->setText("21");
    // Entry 3 stands for code 35, since the weapon table starts at 32.
    list("cboWeapon(1)")->setCurrentIndex(3);            // Axe
    list("cboItem(1)")->setEditText("Refresher");        // typed, naming an entry
    list("cboItem(2)")->setEditText("");                 // cleared: keeps its code
    save();
    QCOMPARE(dialogs_->messages(), QStringList{kSaved});

    // The expected image is built from the original bytes and not from the window's state. The
    // cleared item 3 has no line here: its code must come out as it went in. The attack typed as
    // 21 is stored as 1.
    QByteArray expected = before;
    putLE(expected, 6807, 4, 1234567);
    putLE(expected, 7204, 3, 5000);
    putLE(expected, 7207, 2, 300);
    putLE(expected, 7349, 1, 1);
    putLE(expected, 7364, 1, 35);
    putLE(expected, 6835, 1, 19);
    const QString difference = fixture::firstDifference(fixture::readFile(path), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // After the save the state must hold the new values too, or a following save could write old
    // ones.
    QCOMPARE(window_->state().WeaponCode[1], quint8(35));
    QCOMPARE(window_->state().Experience, 5000);
}

void TestLoadSave::refusedSaveLeavesFileUnchanged_data()
{
    // Each edit is applied in the order listed, and in the rows with two wrong entries that order
    // is the reverse of the order of the checks. This shows that the message depends on the checks
    // and not on what was typed last.
    QTest::addColumn<QStringList>("edits");  // "element=text"
    QTest::addColumn<QString>("message");

    QTest::newRow("money over") << QStringList{"txtMoney=10000000"} << "Please set Money to 9,999,999 or below";
    QTest::newRow("money grouped over") << QStringList{"txtMoney=10,000,000"} << "Please set Money to 9,999,999 or below";
    // Money is held to its bound before rounding, so this text is refused although it would round
    // to 9,999,999.
    QTest::newRow("money 9999999.4") << QStringList{"txtMoney=9999999.4"} << "Please set Money to 9,999,999 or below";
    // One below the lowest signed 32-bit number. The lower bound of Money comes from its stored
    // width, while its upper bound of 9,999,999 is far smaller than four bytes could hold.
    QTest::newRow("money below 32 bits") << QStringList{"txtMoney=-2147483649"} << "Please set Money to -2,147,483,648 or above";
    QTest::newRow("money empty") << QStringList{"txtMoney="} << "Please enter a number for Money";
    // Commas are accepted only where they split off groups of three digits. Dropping them without
    // looking would turn 1,23,456 into 123456 and save a number the user may not have meant.
    QTest::newRow("money short middle group") << QStringList{"txtMoney=1,23,456"} << "Please enter a number for Money";
    QTest::newRow("hp long middle group") << QStringList{"txtHP(2)=1,2345,678"} << "Please enter a number for Player 2 Hit Points";
    QTest::newRow("exp over") << QStringList{"txtExp=10000000"} << "Please set EXP to 9,999,999 or below";
    // 5,000,000,000 does not fit 32 bits and would come out as 705,032,704 if its upper bits were
    // dropped. The message must still be the one for a value that is too large.
    QTest::newRow("exp beyond 32 bits") << QStringList{"txtExp=5000000000"} << "Please set EXP to 9,999,999 or below";
    QTest::newRow("exp negative") << QStringList{"txtExp=-1"} << "Please set EXP to 0 or above";
    QTest::newRow("exp not a number") << QStringList{"txtExp=lots"} << "Please enter a number for EXP";
    // Values that are too high share one message for the whole group, while those that are too low
    // or no number name the single field. The rows for quantities, HP, MP and stats show both
    // forms.
    QTest::newRow("qty over") << QStringList{"txtQty(2)=100"} << "Please set all items to 99 or below";
    QTest::newRow("qty 99.5") << QStringList{"txtQty(0)=99.5"} << "Please set all items to 99 or below";
    QTest::newRow("qty negative") << QStringList{"txtQty(1)=-3"} << "Please set Item 2 Quantity to 0 or above";
    QTest::newRow("hp over") << QStringList{"txtHP(3)=65536"} << "Please set all HP and Max HP to 65535 or below";
    QTest::newRow("hp empty") << QStringList{"txtHP(0)="} << "Please enter a number for Player 1 Hit Points";
    QTest::newRow("mp over") << QStringList{"txtMP(4)=100"} << "Please set all MP to 99 or below";
    QTest::newRow("mp text") << QStringList{"txtMP(0)=ten"} << "Please enter a number for Player 1 White Magic Points";
    QTest::newRow("stat over") << QStringList{"txtStat(10)=256"} << "Please set all stats to 255 or below";
    QTest::newRow("stat negative") << QStringList{"txtStat(1)=-1"} << "Please set Player 1 Speed to 0 or above";
    QTest::newRow("attack over") << QStringList{"txtStat(5)=256"} << "Please set all stats to 255 or below";
    // The attack is stored less 20, so 19 would need a byte of -1. The lower bound is therefore 20
    // and not the 0 of the other stats.
    QTest::newRow("attack below 20") << QStringList{"txtStat(5)=19"} << "Please set Player 2 Attack to 20 or above";
    QTest::newRow("attack 5") << QStringList{"txtStat(5)=5"} << "Please set Player 2 Attack to 20 or above";
    QTest::newRow("money before qty") << QStringList{"txtQty(0)=100", "txtMoney=10,000,000"} << "Please set Money to 9,999,999 or below";
    QTest::newRow("exp before qty") << QStringList{"txtQty(0)=abc", "txtExp=10000000"} << "Please set EXP to 9,999,999 or below";
    QTest::newRow("qty before hp") << QStringList{"txtHP(0)=65536", "txtQty(3)=100"} << "Please set all items to 99 or below";
    QTest::newRow("hp before mp") << QStringList{"txtMP(0)=100", "txtHP(3)=x"} << "Please enter a number for Player 2 Max Hit Points";
    QTest::newRow("mp before stats") << QStringList{"txtStat(0)=256", "txtMP(5)=100"} << "Please set all MP to 99 or below";
    // Within a group the boxes are checked by rising index. Index 2 is too low and index 9 too
    // high, and the refusal must be about index 2, although index 9 was typed first.
    QTest::newRow("lowest index decides") << QStringList{"txtStat(9)=256", "txtStat(2)=-5"} << "Please set Player 1 Magic to 0 or above";

    // The steps of the checks in the order a save takes them, one wrong entry
    // each. Every pair of steps makes a row, the later step's entry typed
    // first: the one refusal shown must name the earlier step.
    struct Step {
        const char *name;
        const char *edit;
        const char *message;
    };
    const Step steps[] = {
        {"weapon list", "cboWeapon(1)=Rusty Spoon", "Please choose Player 2 Weapon from the list"},
        {"item list", "cboItem(0)=Potion", "Please choose Item 1 from the list"},
        {"money", "txtMoney=10,000,000", "Please set Money to 9,999,999 or below"},
        {"experience", "txtExp=lots", "Please enter a number for EXP"},
        {"quantity", "txtQty(3)=100", "Please set all items to 99 or below"},
        {"hit points", "txtHP(1)=-1", "Please set Player 1 Max Hit Points to 0 or above"},
        {"magic points", "txtMP(5)=100", "Please set all MP to 99 or below"},
        {"stats", "txtStat(0)=256", "Please set all stats to 255 or below"},
    };
    // The inner loop starts behind the outer one, so each pair appears once and i is the earlier
    // step. Eight steps give 28 rows. A new step has to be put at its place in the order of the
    // checks, since its position decides which message is expected.
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        for (std::size_t j = i + 1; j < std::size(steps); ++j) {
            QTest::addRow("%s checked before %s", steps[i].name, steps[j].name)
                << QStringList{steps[j].edit, steps[i].edit} << steps[i].message;
        }
    }
}

void TestLoadSave::refusedSaveLeavesFileUnchanged()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, message);

    const QByteArray before = fixture::validSaveState(5);
    const QString path = writeImage("state.zst", before);
    load(path);
    for (const QString &edit : edits) {
        // Splits at the first equals sign. With nothing behind it, as in "txtMoney=", the text is
        // empty and the control is cleared.
        const int eq = edit.indexOf('=');
        const QString target = edit.left(eq);
        // The prefix tells lists from boxes. A list text is set without selecting an entry, as if
        // the user had typed it, so unknown names such as "Potion" get as far as the save.
        if (target.startsWith("cbo"))
            list(target)->setEditText(edit.mid(eq + 1));
        else
            box(target)->setText(edit.mid(eq + 1));
    }
    save();

    // The exact list proves that the save stopped at the first wrong entry: a second message, or a
    // success after the refusal, would make it longer.
    QCOMPARE(dialogs_->messages(), QStringList{message});
    QVERIFY(dialogs_->shown.last().title.isEmpty());
    QVERIFY2(fixture::readFile(path) == before, "a refused save changed the file");
}

void TestLoadSave::loadedExperienceOverBoundIsRefusedUntilTyped()
{
    QByteArray before = fixture::validSaveState(9);
    // 10,000,000 is one above the bound but fits the three stored bytes, which can hold up to
    // 16,777,215. A file can therefore carry an experience that the editor will not write back.
    putLE(before, 7204, 3, 10000000);
    const QString path = writeImage("state.zst", before);
    load(path);
    save();
    QCOMPARE(dialogs_->messages(), QStringList{"Please set EXP to 9,999,999 or below"});
    QCOMPARE(fixture::readFile(path), before);

    // An empty box means that nothing was typed, so the save checks the loaded experience again.
    // The message is about the bound and not about a missing number, unlike for an empty Money
    // box.
    box("txtExp")->setText("");
    save();
    QCOMPARE(dialogs_->messages().size(), 2);
    QCOMPARE(dialogs_->messages().last(), QStringLiteral("Please set EXP to 9,999,999 or below"));

    box("txtExp")->setText("123");
    save();
    QCOMPARE(dialogs_->messages().last(), kSaved);
    // A typed value replaces the loaded one, and with it the reason for the refusal is gone.
    QCOMPARE(getLE(fixture::readFile(path), 7204, 3), 123u);
}

void TestLoadSave::everyBoundIsAcceptedAndTheNextRefused_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("written");  // the bound as stored
    QTest::addColumn<QString>("message");     // for the bound plus one

    const QString money = QStringLiteral("Please set Money to 9,999,999 or below");
    const QString exp = QStringLiteral("Please set EXP to 9,999,999 or below");
    const QString qty = QStringLiteral("Please set all items to 99 or below");
    const QString hp = QStringLiteral("Please set all HP and Max HP to 65535 or below");
    const QString mp = QStringLiteral("Please set all MP to 99 or below");
    const QString stat = QStringLiteral("Please set all stats to 255 or below");
    const QByteArray small = QByteArray::fromHex("63");
    const QByteArray wide = QByteArray::fromHex("FFFF");
    const QByteArray full = QByteArray::fromHex("FF");

    QTest::newRow("money") << "txtMoney" << qint64(9999999) << 6807 << QByteArray::fromHex("7F969800") << money;
    QTest::newRow("experience") << "txtExp" << qint64(9999999) << 7204 << QByteArray::fromHex("7F9698") << exp;
    QTest::newRow("item 1 quantity") << "txtQty(0)" << qint64(99) << 6834 << small << qty;
    QTest::newRow("item 2 quantity") << "txtQty(1)" << qint64(99) << 6836 << small << qty;
    QTest::newRow("item 3 quantity") << "txtQty(2)" << qint64(99) << 6838 << small << qty;
    QTest::newRow("item 4 quantity") << "txtQty(3)" << qint64(99) << 6840 << small << qty;
    QTest::newRow("p1 hit points") << "txtHP(0)" << qint64(65535) << 7207 << wide << hp;
    QTest::newRow("p1 max hit points") << "txtHP(1)" << qint64(65535) << 7209 << wide << hp;
    QTest::newRow("p2 hit points") << "txtHP(2)" << qint64(65535) << 7335 << wide << hp;
    QTest::newRow("p2 max hit points") << "txtHP(3)" << qint64(65535) << 7337 << wide << hp;
    QTest::newRow("p1 white mp") << "txtMP(0)" << qint64(99) << 7211 << small << mp;
    QTest::newRow("p1 black mp") << "txtMP(1)" << qint64(99) << 7212 << small << mp;
    QTest::newRow("p1 wizard mp") << "txtMP(2)" << qint64(99) << 7213 << small << mp;
    QTest::newRow("p2 white mp") << "txtMP(3)" << qint64(99) << 7339 << small << mp;
    QTest::newRow("p2 black mp") << "txtMP(4)" << qint64(99) << 7340 << small << mp;
    QTest::newRow("p2 wizard mp") << "txtMP(5)" << qint64(99) << 7341 << small << mp;
    QTest::newRow("p1 defense") << "txtStat(0)" << qint64(255) << 7222 << full << stat;
    QTest::newRow("p1 speed") << "txtStat(1)" << qint64(255) << 7223 << full << stat;
    QTest::newRow("p1 magic") << "txtStat(2)" << qint64(255) << 7224 << full << stat;
    QTest::newRow("p1 accuracy") << "txtStat(3)" << qint64(255) << 7251 << full << stat;
    QTest::newRow("p1 evade") << "txtStat(4)" << qint64(255) << 7252 << full << stat;
    // The only row whose stored bytes are not simply the bound: 255 less 20 is 235, or EB. The
    // limit applies to the number shown in the box, not to the stored byte.
    QTest::newRow("p2 attack") << "txtStat(5)" << qint64(255) << 7349 << QByteArray::fromHex("EB") << stat;
    QTest::newRow("p2 defense") << "txtStat(6)" << qint64(255) << 7350 << full << stat;
    QTest::newRow("p2 speed") << "txtStat(7)" << qint64(255) << 7351 << full << stat;
    QTest::newRow("p2 magic") << "txtStat(8)" << qint64(255) << 7352 << full << stat;
    QTest::newRow("p2 accuracy") << "txtStat(9)" << qint64(255) << 7379 << full << stat;
    QTest::newRow("p2 evade") << "txtStat(10)" << qint64(255) << 7380 << full << stat;
}

// The bounds are written out here, not read from the field table, so that a
// wrong bound in the table fails.
void TestLoadSave::everyBoundIsAcceptedAndTheNextRefused()
{
    QFETCH(QString, element);
    QFETCH(qint64, bound);
    QFETCH(int, offset);
    QFETCH(QByteArray, written);
    QFETCH(QString, message);

    const QByteArray before = fixture::validSaveState(53);
    const QString path = writeImage("state.zst", before);
    load(path);

    // The accepted value goes first, so the file on disk already differs from the loaded image
    // when the refusal comes. The last check compares with the saved bytes and would notice a
    // refused save that put the loaded ones back.
    box(element)->setText(QString::number(bound));
    save();
    QCOMPARE(dialogs_->messages(), QStringList{kSaved});
    QByteArray expected = before;
    expected.replace(offset, written.size(), written);
    const QString difference = fixture::firstDifference(fixture::readFile(path), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // One above the bound, for example 100 for a quantity or 65536 for hit points. The latter
    // needs a third byte and would be stored as 0 if it were cut to two.
    box(element)->setText(QString::number(bound + 1));
    save();
    QCOMPARE(dialogs_->messages(), (QStringList{kSaved, message}));
    QVERIFY2(fixture::readFile(path) == expected, "a refused save changed the file");
}

// Follows the experience held in the state through a series of saves. A number typed in the box is
// taken into the state before it is checked, so a refused number replaces the loaded 4321 and goes
// on being refused once the box is empty.
void TestLoadSave::refusedTypedExperienceStaysTaken()
{
    QByteArray before = fixture::validSaveState(59);
    putLE(before, 7204, 3, 4321);
    const QString path = writeImage("state.zst", before);
    load(path);
    const QString refused = QStringLiteral("Please set EXP to 9,999,999 or below");

    box("txtExp")->setText("20000000");
    save();
    QCOMPARE(dialogs_->messages(), QStringList{refused});
    QCOMPARE(window_->state().Experience, 20000000);

    // The refused value stays until the user types one that passes.
    box("txtExp")->setText("");
    save();
    QCOMPARE(dialogs_->messages().last(), refused);
    // The prompt text counts as no entry, just like an empty box. The save falls back on the
    // experience in the state, which is still 20,000,000.
    box("txtExp")->setText("Enter amount");
    save();
    QCOMPARE(dialogs_->messages().last(), refused);

    // Text that is no number is refused as such and takes nothing.
    box("txtExp")->setText("lots");
    save();
    QCOMPARE(dialogs_->messages().last(), QStringLiteral("Please enter a number for EXP"));
    QCOMPARE(window_->state().Experience, 20000000);

    // Beyond 32 bits the value is held at the 32-bit limit: still refused, never wrapped.
    box("txtExp")->setText("5000000000");
    save();
    QCOMPARE(window_->state().Experience, 2147483647);
    box("txtExp")->clear();
    save();
    QCOMPARE(dialogs_->messages().last(), refused);
    QVERIFY2(fixture::readFile(path) == before, "a refused save changed the file");

    // 123.5 lies halfway and goes to the even neighbour 124. State and file must agree on the
    // rounded number.
    box("txtExp")->setText("123.5");
    save();
    QCOMPARE(dialogs_->messages().last(), kSaved);
    QCOMPARE(window_->state().Experience, 124);
    QCOMPARE(getLE(fixture::readFile(path), 7204, 3), 124u);
}

void TestLoadSave::textAtLengthLimitIsRefused_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("message");  // empty: saved

    // With the final digit this makes 100,000 characters. The box keeps 32,767 of them, all zeros,
    // so the 5 is lost and the text left in the box would read as 0.
    const QString zeros = QString(99999, u'0');
    QTest::newRow("money cut") << "txtMoney" << zeros + "5" << "Please enter a number for Money";
    QTest::newRow("experience cut") << "txtExp" << zeros + "5" << "Please enter a number for EXP";
    QTest::newRow("stat cut") << "txtStat(7)" << zeros + "5" << "Please enter a number for Player 2 Speed";
    // 32,766 zeros and the 5 fill the box exactly and nothing is lost. A full box looks the same
    // as a cut one, though, so it is refused as well. The next row is one character shorter and is
    // saved as 5.
    QTest::newRow("money filling the box") << "txtMoney" << QString(32766, u'0') + "5" << "Please enter a number for Money";
    QTest::newRow("money one short of the limit") << "txtMoney" << QString(32765, u'0') + "5" << "";
}

// The box keeps only the first 32,767 characters of a longer text; a number
// read from what is left is not what the user pasted. Nothing of a refused
// text outlives the refusal: with the box as the load left it, the next save
// writes the file back as it was.
void TestLoadSave::textAtLengthLimitIsRefused()
{
    QFETCH(QString, element);
    QFETCH(QString, pasted);
    QFETCH(QString, message);

    QByteArray before = fixture::validSaveState(61);
    putLE(before, 7204, 3, 4321);  // an experience the cut text (0 or 5) cannot be
    const QString path = writeImage("state.zst", before);
    load(path);
    QLineEdit *target = box(element);
    const QString loaded = target->text();
    // The text goes in by way of the clipboard, as it would for a user. Selecting all first makes
    // the paste replace the loaded text instead of adding to it.
    QApplication::clipboard()->setText(pasted);
    target->selectAll();
    target->paste();
    // Makes sure the box has really cut the text before the save is judged. If the box had another
    // limit, the rows would no longer test what they are meant to.
    QCOMPARE(target->text(), pasted.left(target->maxLength()));
    save();

    if (message.isEmpty()) {
        QCOMPARE(dialogs_->messages(), QStringList{kSaved});
        // The row with an empty message is a Money row, so the offset of Money can be written out
        // here.
        QCOMPARE(getLE(fixture::readFile(path), 6807, 4), 5u);
    } else {
        QCOMPARE(dialogs_->messages(), QStringList{message});
        QVERIFY2(fixture::readFile(path) == before, "a refused save changed the file");

        // For experience the loaded text is the prompt, which makes the save use the value in the
        // state. Had the refused text been taken as 0, the file would now get 0 in place of 4321,
        // and the comparison below would fail.
        target->setText(loaded);
        save();
        QCOMPARE(dialogs_->messages(), (QStringList{message, kSaved}));
        const QString difference = fixture::firstDifference(fixture::readFile(path), before);
        QVERIFY2(difference.isEmpty(), qPrintable("the refused text was written later: " + difference));
    }
}

void TestLoadSave::correctedSaveSucceedsAfterRefusal()
{
    // A value typed before the load is kept and written as the new file's experience.
    box("txtExp")->setText("777");
    const QByteArray before = fixture::validSaveState(13);
    const QString path = writeImage("state.zst", before);
    load(path);
    QCOMPARE(box("txtExp")->text(), QStringLiteral("777"));

    // Experience is checked before the quantities, so 777 has already been taken into the state
    // when the 100 stops the save. The file must not show any of it yet.
    box("txtQty(1)")->setText("100");
    save();
    QCOMPARE(fixture::readFile(path), before);
    // The experience taken from the box before the refusal stays taken.
    QCOMPARE(window_->state().Experience, 777);

    // The second save takes the corrected quantity and the experience from before together. It
    // needs no new load after the refusal.
    box("txtQty(1)")->setText("99");
    save();
    QCOMPARE(dialogs_->messages(), (QStringList{"Please set all items to 99 or below", kSaved}));
    const QByteArray after = fixture::readFile(path);
    QCOMPARE(getLE(after, 6836, 1), 99u);
    QCOMPARE(getLE(after, 7204, 3), 777u);
}

void TestLoadSave::listTextsBecomeCodes_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<uint>("code");  // written

    // The fixture holds weapon 40 (Dragon Claw) and item 18 (Seed) in every slot.
    QTest::newRow("weapon exact") << "cboWeapon(0)" << "Bow Of Grace" << 7236 << 45u;
    // Upper and lower case make no difference and blanks at the ends are ignored. What is left
    // must be the full name of an entry.
    QTest::newRow("weapon other case") << "cboWeapon(0)" << "axe" << 7236 << 35u;
    QTest::newRow("weapon trailing blank") << "cboWeapon(1)" << "Axe " << 7364 << 35u;
    // An empty text, or one of nothing but blanks and tabs, is no choice. The slot keeps the code
    // that was loaded, here 40, and the save succeeds.
    QTest::newRow("weapon empty") << "cboWeapon(1)" << "" << 7364 << 40u;
    QTest::newRow("weapon blanks only") << "cboWeapon(0)" << " \t " << 7236 << 40u;
    QTest::newRow("item exact") << "cboItem(3)" << "Heal" << 6839 << 17u;
    QTest::newRow("item trailing blank") << "cboItem(0)" << "Heal " << 6833 << 17u;
    QTest::newRow("item lower case") << "cboItem(2)" << "heal" << 6837 << 17u;
}

void TestLoadSave::listTextsBecomeCodes()
{
    QFETCH(QString, element);
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(uint, code);

    const QByteArray before = withListCodes(17);
    const QString path = writeImage("state.zst", before);
    load(path);
    list(element)->setEditText(text);
    save();
    QCOMPARE(dialogs_->messages(), QStringList{kSaved});
    QCOMPARE(getLE(fixture::readFile(path), offset, 1), code);
}

void TestLoadSave::listRuleHoldsWithFocusLeftOrKept_data()
{
    QTest::addColumn<QString>("listName");
    QTest::addColumn<bool>("focusLeft");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");    // the list's text after the save
    QTest::addColumn<int>("code");         // written; -1: refused
    QTest::addColumn<QString>("message");

    struct Case {
        const char *name;
        const char *typed;
        const char *shown;
        int code;
    };
    // The fixture holds weapon 40 (Dragon Claw) and item 18 (Seed) in every slot.
    const Case weapon[] = {{"exact", "Bow Of Grace", "Bow Of Grace", 45}, {"other case", "axe", "Axe", 35},
                           {"blanks", "  bOMB ", "Bomb", 41},           {"empty", "", "", 40},
                           {"unknown", "Axes", "Axes", -1}};
    const Case item[] = {{"exact", "Refresher", "Refresher", 19}, {"other case", "heal", "Heal", 17},
                         {"trailing blank", "Heal ", "Heal", 17},  {"empty", "", "", 18},
                         {"loaded entry in capitals", "SEED", "Seed", 18},
                         {"unknown", "Potion", "Potion", -1}};
    for (const bool left : {true, false}) {
        const char *way = left ? "focus left" : "focus kept";
        for (const Case &c : weapon)
            QTest::addRow("weapon %s, %s", c.name, way) << "cboWeapon(0)" << left << c.typed << c.shown << c.code
                                                        << "Please choose Player 1 Weapon from the list";
        for (const Case &c : item)
            QTest::addRow("item %s, %s", c.name, way) << "cboItem(1)" << left << c.typed << c.shown << c.code
                                                      << "Please choose Item 2 from the list";
    }
}

// The list matches case on its own only when it loses the focus; a save must
// give the same outcome whether it did (a click on Save) or not (Ctrl+S).
void TestLoadSave::listRuleHoldsWithFocusLeftOrKept()
{
    QFETCH(QString, listName);
    QFETCH(bool, focusLeft);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, code);
    QFETCH(QString, message);

    const QByteArray before = withListCodes(71);
    const QString path = writeImage("state.zst", before);
    load(path);
    // Keyboard focus and shortcuts need a shown and active window. Without this neither the focus
    // change nor Ctrl+S would reach the controls.
    showActive();

    QComboBox *target = list(listName);
    const bool onItems = listName.startsWith("cboItem");
    // A control on a hidden page cannot take the focus, so the page holding the list is brought to
    // the front first.
    element<TabControl>("SSTab1")->setCurrentIndex(onItems ? 3 : 1);
    target->lineEdit()->setFocus();
    target->lineEdit()->selectAll();
    // The loaded entry is removed with a key, as typing an empty text sends no keys at all. The
    // cases with an empty text depend on this.
    QTest::keyClick(target->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(target->lineEdit(), typed);
    // Confirms that the list holds exactly what was typed, with nothing completed or respelled
    // yet. A change seen later then comes from the loss of focus or from the save.
    QCOMPARE(target->currentText(), typed);

    if (focusLeft) {
        // Moving the focus to another box lets the list finish its own editing before the save
        // starts.
        box(onItems ? "txtQty(0)" : "txtHP(0)")->setFocus();
        QVERIFY(!target->lineEdit()->hasFocus());
        save();
    } else {
        // The shortcut starts the save while the cursor is still in the list. The check after it
        // makes sure that the focus did not move on the way, which would turn this case into the
        // other one.
        QTest::keyClick(target->lineEdit(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(target->lineEdit()->hasFocus());
    }

    QCOMPARE(target->currentText(), shown);
    const QByteArray after = fixture::readFile(path);
    const int offset = onItems ? 6835 : 7236;
    if (code < 0) {
        QCOMPARE(dialogs_->messages(), QStringList{message});
        QVERIFY2(after == before, "a refused save changed the file");
    } else {
        QCOMPARE(dialogs_->messages(), QStringList{kSaved});
        QByteArray expected = before;
        putLE(expected, offset, 1, quint32(code));
        const QString difference = fixture::firstDifference(after, expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // An empty list has no entry to look up. For the others the index must belong to the text
        // shown, so that text and selection do not drift apart.
        if (!shown.isEmpty())
            QCOMPARE(target->currentIndex(), target->findText(shown));
    }
}

void TestLoadSave::codeOutsideTableClearsListAndIsKept()
{
    // The first file fills both lists with known entries. Otherwise they could be empty after the
    // second load simply because nothing had ever been selected.
    QByteArray first = fixture::validSaveState(19);
    putLE(first, 7236, 1, 35);
    putLE(first, 6837, 1, 17);
    load(writeImage("first.zst", first));
    QCOMPARE(list("cboWeapon(0)")->currentText(), QStringLiteral("Axe"));
    QCOMPARE(list("cboItem(2)")->currentText(), QStringLiteral("Heal"));

    QByteArray second = fixture::validSaveState(23);
    putLE(second, 7236, 1, 0);
    putLE(second, 6837, 1, 200);
    const QString path = writeImage("second.zst", second);
    load(path);
    QCOMPARE(list("cboWeapon(0)")->currentIndex(), -1);
    QCOMPARE(list("cboWeapon(0)")->currentText(), QString());
    QCOMPARE(list("cboItem(2)")->currentIndex(), -1);
    QCOMPARE(list("cboItem(2)")->currentText(), QString());

    // The codes 0 and 200 have no entry, yet they are not refused. With the lists empty, the save
    // writes them back unchanged.
    save();
    QCOMPARE(dialogs_->messages(), QStringList{kSaved});
    QCOMPARE(fixture::readFile(path), second);
}

void TestLoadSave::loadShowsEntryOverTypedText()
{
    QByteArray bytes = fixture::validSaveState(47);
    putLE(bytes, 7364, 1, 35);
    const QString path = writeImage("state.zst", bytes);
    load(path);
    // Changes the text but leaves the index at 3. Loading the same file asks for index 3 again, so
    // a load that acted only on a changed index would leave "Axx" standing.
    list("cboWeapon(1)")->setEditText("Axx");

    load(path);
    QCOMPARE(list("cboWeapon(1)")->currentIndex(), 3);
    QCOMPARE(list("cboWeapon(1)")->currentText(), QStringLiteral("Axe"));
}

void TestLoadSave::cancelBeforeAnyLoad()
{
    // A load with nothing chosen counts as cancelled. With no file loaded it asks for one. The
    // menu entry and save() must answer in the same way, which gives three messages in all.
    load(std::nullopt);
    QCOMPARE(dialogs_->messages(), QStringList{kPleaseLoad});
    QVERIFY(window_->state().SaveStatePath.isEmpty());

    element<QAction>("mnuSave")->trigger();
    save();
    QCOMPARE(dialogs_->messages(), (QStringList{kPleaseLoad, kPleaseLoad, kPleaseLoad}));
    // Without a path there is nothing to write to, so the test's folder must still be empty after
    // both attempts to save.
    QVERIFY(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestLoadSave::cancelAfterLoadKeepsEdits()
{
    const QByteArray before = fixture::validSaveState(29);
    const QString path = writeImage("state.zst", before);
    load(path);
    box("txtHP(0)")->setText("1234");
    list("cboWeapon(0)")->setEditText("Something typed");

    load(std::nullopt);
    // With a file already loaded, cancelling is silent. The edits and the path stay, including a
    // list text that a save would refuse.
    QVERIFY(dialogs_->messages().isEmpty());
    QCOMPARE(box("txtHP(0)")->text(), QStringLiteral("1234"));
    QCOMPARE(list("cboWeapon(0)")->currentText(), QStringLiteral("Something typed"));
    QCOMPARE(window_->state().SaveStatePath, path);
}

void TestLoadSave::secondFileBecomesSaveTarget()
{
    const QByteArray a = fixture::validSaveState(31);
    QByteArray b = fixture::validSaveState(37);
    putLE(b, 7207, 2, 4321);
    const QString pathA = writeImage("a.zst", a);
    const QString pathB = writeImage("b.zs2", b);
    load(pathA);
    // This edit belongs to the first file and is not saved. The second load must replace it with
    // the value from b, and nothing of it may reach either file.
    box("txtMP(0)")->setText("55");
    load(pathB);
    QCOMPARE(box("txtHP(0)")->text(), QStringLiteral("4321"));
    QCOMPARE(box("txtMP(0)")->text(), QString::number(getLE(b, 7211, 1)));
    QCOMPARE(window_->state().SaveStatePath, pathB);

    box("txtMP(1)")->setText("12");
    save();
    QCOMPARE(dialogs_->messages(), QStringList{kSaved});
    QCOMPARE(fixture::readFile(pathA), a);
    QByteArray expected = b;
    // The expected image is b with the one edit made after its load. The first file was compared
    // with its original bytes just before, so a save to the old path would fail there.
    putLE(expected, 7212, 1, 12);
    QVERIFY2(fixture::readFile(pathB) == expected, "the second file was not saved as expected");
}

void TestLoadSave::unreadableFileChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("folder") << "folder";
    QTest::newRow("one byte short") << "short";
    QTest::newRow("empty") << "empty";
}

void TestLoadSave::unreadableFileChangesNothing()
{
    QFETCH(QString, kind);

    QByteArray good = fixture::validSaveState(41);
    putLE(good, 7236, 1, 33);
    const QString goodPath = writeImage("good.zst", good);
    load(goodPath);
    // A text that no file can produce. If the refused load refreshed the boxes, even with the
    // values of the good file, this text would be lost and the snapshot would differ.
    box("txtStat(0)")->setText("edited");
    const QStringList before = snapshot();
    // A copy, so that the values below are compared with those from before the failed load and not
    // with themselves.
    const EditorState stateBefore = window_->state();

    // The path is given to the load whether or not something is created there. For "missing"
    // nothing is.
    QString bad = QDir(dir_->path()).filePath("bad.zst");
    if (kind == "folder")
        QVERIFY(QDir(dir_->path()).mkdir("bad.zst"));
    else if (kind == "short")
        writeImage("bad.zst", fixture::randomBytes(fields::kMinimumFileSize - 1));
    else if (kind == "empty")
        writeImage("bad.zst", QByteArray());
    load(bad);

    QCOMPARE(dialogs_->messages().size(), 1);
    // The wording may differ between the kinds of failure, so only the path is looked for, written
    // with the separators of the platform.
    QVERIFY2(dialogs_->messages().first().contains(QDir::toNativeSeparators(bad)),
             qPrintable("the message does not name the file: " + dialogs_->messages().first()));
    QCOMPARE(snapshot(), before);
    QCOMPARE(window_->state().SaveStatePath, goodPath);
    QCOMPARE(window_->state().WeaponCode, stateBefore.WeaponCode);
    QCOMPARE(window_->state().SpellFlags, stateBefore.SpellFlags);
    QCOMPARE(window_->state().Experience, stateBefore.Experience);
    // Opening a file for writing as well would create it, so a load of a missing file must leave
    // nothing behind.
    if (kind == "missing")
        QVERIFY(!QFile::exists(bad));
}

void TestLoadSave::saveIntoUnwritableFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only") << "readonly";
    QTest::newRow("vanished") << "vanished";
    QTest::newRow("replaced by a short file") << "short";
}

void TestLoadSave::saveIntoUnwritableFileIsRefused()
{
    QFETCH(QString, kind);

    const QByteArray before = fixture::validSaveState(43);
    const QString path = writeImage("state.zst", before);
    load(path);
    box("txtHP(1)")->setText("1");
    // Keeps what the file should hold after the refused save. In the case of the short file that
    // is no longer the loaded image.
    QByteArray onDisk = before;
    if (kind == "readonly") {
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    } else if (kind == "vanished") {
        QVERIFY(QFile::remove(path));
        onDisk.clear();
    } else {
        // The file was long enough when it was loaded and has since lost bytes at its end. The
        // save has to look at the file as it is now, since writing into it would leave a state
        // that cannot be loaded again.
        onDisk = before.left(fields::kMinimumFileSize - 1);
        writeImage("state.zst", onDisk);
    }
    save();

    QCOMPARE(dialogs_->messages().size(), 1);
    QVERIFY2(!dialogs_->messages().contains(kSaved), "a failed save was reported as saved");
    QVERIFY2(dialogs_->messages().first().contains(QDir::toNativeSeparators(path)),
             qPrintable("the message does not name the file: " + dialogs_->messages().first()));
    // A vanished file must stay gone, so there is nothing to read. In the other cases even a
    // partly written file would fail the comparison.
    if (kind == "vanished")
        QVERIFY2(!QFile::exists(path), "a save created the vanished file");
    else
        QVERIFY2(fixture::readFile(path) == onDisk, "a refused save changed the file");
}

void TestLoadSave::droppedFileLoadsAsConfirmed_data()
{
    // The controls have to pass the file on just like the window. A text box or an editable list
    // can accept dropped text on its own, so both are among the rows.
    QTest::addColumn<QString>("target");  // empty: the window itself
    QTest::newRow("window") << "";
    QTest::newRow("label") << "lblMoney";
    QTest::newRow("text box") << "txtMoney";
    QTest::newRow("list") << "cboWeapon(0)";
}

void TestLoadSave::droppedFileLoadsAsConfirmed()
{
    QFETCH(QString, target);

    QByteArray bytes = fixture::validSaveState(67);
    putLE(bytes, 6807, 4, 4242);
    const QString path = writeImage("dropped.zst", bytes);
    // The drag carries the path as text beside the file address. If the Money box took that text
    // for itself, it would not show 4242 afterwards.
    QVERIFY(drop(target, {QUrl::fromLocalFile(path)}, path));
    QCOMPARE(window_->state().SaveStatePath, path);
    QCOMPARE(box("txtMoney")->text(), QStringLiteral("4242"));
    // No dialog at all: the dropped file is the choice, so no file dialog opens, and a successful
    // load shows no message.
    QVERIFY(dialogs_->shown.isEmpty());

    // The same rules as File > Load: a short file is refused with its message and changes nothing.
    const QString shortPath = writeImage("short.zst", bytes.left(100));
    QVERIFY(drop(target, {QUrl::fromLocalFile(shortPath)}));
    QCOMPARE(dialogs_->messages().size(), 1);
    QVERIFY(dialogs_->messages().first().contains(QDir::toNativeSeparators(shortPath)));
    QCOMPARE(window_->state().SaveStatePath, path);
    QCOMPARE(box("txtMoney")->text(), QStringLiteral("4242"));
}

void TestLoadSave::droppedFileOfOtherKindIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("problem");
    // One row for each file of the fixture, with the reason for its refusal supplied there. A kind
    // added to the fixture is tested here without a change.
    for (const fixture::ForeignFile &f : fixture::foreignFiles())
        QTest::newRow(f.row.constData()) << f.name << f.bytes << f.problem;
}

// Dropped over a loaded state, a file of another kind is refused in its own
// words; the window goes on showing the state, and a save writes into the
// state, never into the refused file.
void TestLoadSave::droppedFileOfOtherKindIsRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QString, problem);
    const QString state = writeImage("state.zst", fixture::validSaveState(68));
    load(state);
    const QStringList shown = snapshot();
    const QString path = writeImage(name, file);

    QVERIFY(drop(QString(), {QUrl::fromLocalFile(path)}));
    // Compares the complete sentence, so both the file's name and the reason must be right.
    // Elsewhere in these tests a failed load is checked only for the path.
    QCOMPARE(dialogs_->messages(),
             QStringList{QStringLiteral("Could not load \"%1\": %2.").arg(QDir::toNativeSeparators(path), problem)});
    QCOMPARE(snapshot(), shown);
    QCOMPARE(window_->state().SaveStatePath, state);

    // Forgets the refusal, so that the list after the save holds the success message alone.
    dialogs_->clear();
    save();
    QCOMPARE(dialogs_->messages(), QStringList{kSaved});
    QVERIFY2(fixture::readFile(path) == file, "the refused file changed");
}

void TestLoadSave::otherDragsAreNotTaken_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    const QString a = QStringLiteral("/tmp/a.zst");
    // Dropping two files leaves open which one to load, so neither is taken.
    QTest::newRow("two files") << QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile("/tmp/b.zst")};
    QTest::newRow("remote address") << QList<QUrl>{QUrl("https://example.org/a.zst")};
    // No addresses at all: the test then offers the text "hello" instead.
    QTest::newRow("plain text") << QList<QUrl>{};
}

void TestLoadSave::otherDragsAreNotTaken()
{
    QFETCH(QList<QUrl>, urls);
    // The result of the drop is not looked at. What counts is that no path was taken and no dialog
    // was shown, so these drags are ignored without a message.
    drop(QString(), urls, urls.isEmpty() ? QStringLiteral("hello") : QString());
    QVERIFY(window_->state().SaveStatePath.isEmpty());
    QVERIFY(dialogs_->shown.isEmpty());
}

QTEST_MAIN(TestLoadSave)
#include "test_load_save.moc"
