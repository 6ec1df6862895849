// The page prompts, the forty check boxes and the five grants, through the
// window, and their bytes in the saved file.

#include "fields/field_map.h"
#include "tests/support/save_state_fixture.h"
#include "tests/support/window_test.h"
#include "ui/tab_control.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using fixture::getLE;
using fixture::putLE;

namespace {

// Drives the window's check boxes, page prompts and grant buttons and compares the outcome with
// the eleven flag bytes in the window's state and, where a test saves, with the whole file on
// disk. A typical test loads a fixture, enters page 4 or 5 with the prompt's answer already
// queued, works a box or button, and then reads the state back. Boxes, flag bytes and the file are
// three separate stores: a box reaches its byte while edit mode is on, and bytes reach the file
// with a save. Expected offsets and bits are typed here by hand, so the tests do not lean on the
// tables they check.
const QString kPromptTitle = QStringLiteral("Edit Confirmation.");
const QString kSpecialPrompt =
    QStringLiteral("Do you want to edit the Special Items? It will overwrite current items.");
const QString kMagicPrompt =
    QStringLiteral("Do you want to edit the Magic?  It will overwrite current Magic.");

// The eleven flag bytes of the editor state, in one array for comparisons.
std::array<quint8, 11> flagBytes(const EditorState &s)
{
    // The order must match the enum below, because tests index the result with those names. The
    // bytes are copied, so an array taken before a click still holds the old values afterwards.
    return {s.SpecialItemFlags[0], s.SpecialItemFlags[1], s.SpellFlags[0], s.SpellFlags[1],
            s.SpellFlags[2], s.SpellFlags[3], s.WeaponFlags[0], s.WeaponFlags[1],
            s.ArmorFlags[0], s.ArmorFlags[1], s.ArmorFlags[2]};
}
// Positions in flagBytes().
enum { Special0, Special1, Spell0, Spell1, Spell2, Spell3, Weapon0, Weapon1, Armor0, Armor1, Armor2 };

} // namespace


// Pages 4 and 5 have an edit mode of their own. Yes at the prompt zeroes that page's bytes and
// lets its boxes write; No leaves the bytes alone and makes the boxes inert. Neither the prompt
// nor a load moves a check box, so boxes and bytes can disagree, and several tests rely on that.
class TestFlagEditing final : public WindowTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void boxOwnsOneBit_data();
    void boxOwnsOneBit();
    void promptsComeOnTheirPagesOnly();
    void promptAnswerSetsEditMode();
    void promptComesOnEveryVisit();
    void grantsNeedALoadedFile_data();
    void grantsNeedALoadedFile();
    void grantsSetTheirBytes_data();
    void grantsSetTheirBytes();
    void togglesSetBitsOutrightWhenBoxesDisagree();
    void allSpecialItemsAlwaysGivesEverything_data();
    void allSpecialItemsAlwaysGivesEverything();
    void loadReplacesBytesAndKeepsEditMode();
    void editsReachTheFileWithTheNextSave();

private:
    QCheckBox *box(const QString &name) const { return element<QCheckBox>(name); }
    void goToPage(int page, std::optional<bool> answer);
    QString loadFixture(const QByteArray &bytes);
};

// QtTest runs this before each data row too, so no box, byte or edit mode carries over from one
// row to the next.
void TestFlagEditing::init()
{
    openWindow();
}

void TestFlagEditing::cleanup()
{
    closeWindow();
}

// Pass an answer for pages 4 and 5, which ask on entry, and std::nullopt for the others, so that
// no unused answer is left for a later prompt.
void TestFlagEditing::goToPage(int page, std::optional<bool> answer)
{
    // The answer has to be queued before the page changes, since the prompt comes up during
    // setCurrentIndex().
    if (answer)
        dialogs_->answers.append(*answer);
    element<TabControl>("SSTab1")->setCurrentIndex(page);
}

// Goes through the File menu as a user would. The returned path lets a test read the file again
// after saving.
QString TestFlagEditing::loadFixture(const QByteArray &bytes)
{
    const QString path = writeImage("state.zst", bytes);
    load(path);
    return path;
}

// Gives two rows per box, one for each answer to the prompt: 8 + 8 + 12 + 12 boxes make 80 rows.
void TestFlagEditing::boxOwnsOneBit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("byte");  // position in flagBytes()
    QTest::addColumn<int>("bit");
    QTest::addColumn<bool>("editing");

    struct Array {
        const char *name;
        int page;
        int firstByte;
        int count;
    };
    const Array arrays[] = {{"chkItem", 4, Special0, 8}, {"chkItem1", 4, Special1, 8},
                            {"chkMagic", 5, Spell0, 12}, {"chkMagic1", 5, Spell2, 12}};
    // Typed from the bit tables, not taken from the code.
    const int spellBits[12] = {0x10, 0x20, 0x40, 0x80, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    for (const Array &a : arrays) {
        const bool spell = a.count == 12;
        for (int i = 0; i < a.count; ++i) {
            // Twelve spells spill into a second byte from box 8 on: chkMagic1(9) lands in Spell2 +
            // 1, which is Spell3, with bit 0x20.
            const int byte = a.firstByte + (spell && i >= 8 ? 1 : 0);
            // Item boxes count up from 0x01 to 0x80. Spell boxes start in the high half of the
            // byte: box 0 is 0x10, box 4 is 0x01, box 8 is 0x10 again in the next byte.
            const int bit = spell ? spellBits[i] : 1 << i;
            const QString name = QStringLiteral("%1(%2)").arg(a.name).arg(i);
            for (bool editing : {true, false}) {
                QTest::addRow("%s %s", qPrintable(name), editing ? "editing" : "not editing")
                    << name << a.page << byte << bit << editing;
            }
        }
    }
}

void TestFlagEditing::boxOwnsOneBit()
{
    QFETCH(QString, name);
    QFETCH(int, page);
    QFETCH(int, byte);
    QFETCH(int, bit);
    QFETCH(bool, editing);

    // Every flag byte starts from a pattern with alternating bits, so a
    // wrong bit or byte, or a carry into a neighbour, shows.
    QByteArray bytes = fixture::randomBytes();
    for (const fields::Field &f : fields::kFields) {
        if (f.encoding == fields::Encoding::Flags)
            putLE(bytes, fields::zsnesOffset(f), 1, 0x5A);
    }
    loadFixture(bytes);
    goToPage(page, editing);
    // Read after the prompt, because Yes has just zeroed the page's own bytes. The other page's
    // bytes and the weapon and armor bytes still hold 0x5A and must stay so.
    const std::array<quint8, 11> start = flagBytes(window_->state());

    QCheckBox *b = box(name);
    b->setChecked(true);
    std::array<quint8, 11> expected = start;
    // Without edit mode the expectation stays at the start values, so the same comparison proves
    // that the click wrote nothing.
    if (editing)
        expected[byte] = quint8(expected[byte] | bit);
    QCOMPARE(flagBytes(window_->state()), expected);

    b->setChecked(false);
    if (editing)
        expected[byte] = quint8(expected[byte] & ~bit);
    QCOMPARE(flagBytes(window_->state()), expected);
    // The box itself follows the click in both modes, even when its byte does not.
    QVERIFY(!b->isChecked());
}

void TestFlagEditing::promptsComeOnTheirPagesOnly()
{
    // Page 0 comes last so that it is entered from another page and counts as a real page change.
    for (int page : {1, 2, 3, 0})
        goToPage(page, std::nullopt);
    QVERIFY(dialogs_->shown.isEmpty());

    goToPage(4, true);
    goToPage(5, false);
    QCOMPARE(dialogs_->shown.size(), 2);
    QCOMPARE(dialogs_->shown[0].kind, ScriptedDialogs::Shown::Kind::Question);
    QCOMPARE(dialogs_->shown[0].text, kSpecialPrompt);
    QCOMPARE(dialogs_->shown[0].title, kPromptTitle);
    QCOMPARE(dialogs_->shown[1].text, kMagicPrompt);
    QCOMPARE(dialogs_->shown[1].title, kPromptTitle);
}

void TestFlagEditing::promptAnswerSetsEditMode()
{
    QByteArray bytes = fixture::randomBytes();
    // putLE stores the low byte first: 0x1234 puts 0x34 at 6841 and 0x12 at 6842. Different values
    // in each byte make a swapped pair show.
    putLE(bytes, 6841, 2, 0x1234);
    putLE(bytes, 7243, 2, 0x5678);
    putLE(bytes, 7371, 2, 0x9ABC);
    loadFixture(bytes);

    goToPage(4, false);
    QVERIFY(!window_->state().SpecialEditActive);
    QCOMPARE(window_->state().SpecialItemFlags[0], quint8(0x34));
    box("chkItem(2)")->setChecked(true);
    QCOMPARE(window_->state().SpecialItemFlags[0], quint8(0x34));

    goToPage(5, false);
    QVERIFY(!window_->state().SpellEditActive);
    // After No the bytes are still those of the file: 0x5678 reads back as 0x78, 0x56 and 0x9ABC
    // as 0xBC, 0x9A.
    QCOMPARE(window_->state().SpellFlags, (std::array<quint8, 4>{0x78, 0x56, 0xBC, 0x9A}));

    goToPage(4, true);
    QVERIFY(window_->state().SpecialEditActive);
    QCOMPARE(window_->state().SpecialItemFlags, (std::array<quint8, 2>{0, 0}));
    QVERIFY2(box("chkItem(2)")->isChecked(), "a prompt changed a check box");

    goToPage(5, true);
    QVERIFY(window_->state().SpellEditActive);
    QCOMPARE(window_->state().SpellFlags, (std::array<quint8, 4>{0, 0, 0, 0}));
    // Yes on the Magic page clears the four spell bytes and nothing next to them; the weapon byte
    // still equals the one in the file.
    QCOMPARE(window_->state().WeaponFlags[0], quint8(getLE(bytes, 7237, 1)));
}

void TestFlagEditing::promptComesOnEveryVisit()
{
    goToPage(5, true);
    box("chkMagic(0)")->setChecked(true);
    QCOMPARE(window_->state().SpellFlags[0], quint8(0x10));

    goToPage(0, std::nullopt);
    goToPage(5, true);
    // The second Yes wiped the 0x10 set on the first visit, while the box on screen stays checked.
    QCOMPARE(window_->state().SpellFlags[0], quint8(0));
    QVERIFY(box("chkMagic(0)")->isChecked());

    goToPage(0, std::nullopt);
    goToPage(5, false);
    QVERIFY(!window_->state().SpellEditActive);
    // Three visits to page 5 gave three prompts; the returns to page 0 in between added none.
    QCOMPARE(dialogs_->shown.size(), 3);
    // No file was loaded here, which shows that prompts and boxes work without one. The grants
    // differ in this.
    QVERIFY(window_->state().SaveStatePath.isEmpty());
}

void TestFlagEditing::grantsNeedALoadedFile_data()
{
    QTest::addColumn<QString>("button");
    for (const char *b : {"cmdWeapons", "cmdArmor", "cmdMagic1", "cmdMagic2", "cmdSpecial"})
        QTest::newRow(b) << QString::fromLatin1(b);
}

void TestFlagEditing::grantsNeedALoadedFile()
{
    QFETCH(QString, button);
    // Edit mode is switched on first, so a refused grant cannot be put down to the mode, and a box
    // ticked by mistake would also show in the bytes.
    goToPage(4, true);
    dialogs_->shown.clear();

    // click() works on a button of a hidden page too, so the test need not go to the page that
    // holds it.
    element<QPushButton>(button)->click();

    QCOMPARE(dialogs_->messages(), QStringList{"Please load a file"});
    QCOMPARE(flagBytes(window_->state()), (std::array<quint8, 11>{}));
    for (const QCheckBox *c : window_->findChildren<QCheckBox *>())
        QVERIFY2(!c->isChecked(), qPrintable(c->objectName() + " changed"));
}

void TestFlagEditing::grantsSetTheirBytes_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QList<int>>("bytes");      // positions in flagBytes()
    QTest::addColumn<QList<int>>("offsets");    // in the file, typed here, not taken from the field table
    QTest::addColumn<QString>("ticks");         // the check boxes the grant ticks: names starting so

    QTest::newRow("All Weapons") << "cmdWeapons" << QList<int>{Weapon0, Weapon1} << QList<int>{7237, 7238} << "";
    QTest::newRow("All Armor") << "cmdArmor" << QList<int>{Armor0, Armor1, Armor2} << QList<int>{7240, 7241, 7242}
                               << "";
    QTest::newRow("All Magic 1") << "cmdMagic1" << QList<int>{Spell0, Spell1} << QList<int>{7243, 7244} << "";
    QTest::newRow("All Magic 2") << "cmdMagic2" << QList<int>{Spell2, Spell3} << QList<int>{7371, 7372} << "";
    // The prefix "chkItem" matches the chkItem1 names as well, so this grant is expected to tick
    // sixteen boxes.
    QTest::newRow("All Special Items") << "cmdSpecial" << QList<int>{Special0, Special1} << QList<int>{6841, 6842}
                                       << "chkItem";
}

// The grant reaches the file with the next save, in its own bytes and no
// others: the flag bytes and the unused byte between the weapon and armor
// bytes start from a pattern that a grant never writes.
void TestFlagEditing::grantsSetTheirBytes()
{
    QFETCH(QString, button);
    QFETCH(QList<int>, bytes);
    QFETCH(QList<int>, offsets);
    QFETCH(QString, ticks);

    // Tests that save start from validSaveState(); those that look at the state alone make do with
    // randomBytes().
    QByteArray before = fixture::validSaveState(99);
    for (int o : {6841, 6842, 7237, 7238, 7239, 7240, 7241, 7242, 7243, 7244, 7371, 7372})
        putLE(before, o, 1, 0x5A);
    const QString path = loadFixture(before);
    // Starts as 0x5A throughout, then just the grant's own positions go to 0xFF, so a stray write
    // into a neighbour is caught.
    std::array<quint8, 11> expected = flagBytes(window_->state());
    for (int b : bytes)
        expected[b] = 0xFF;

    element<QPushButton>(button)->click();

    QCOMPARE(dialogs_->messages(), QStringList{"Ok"});
    QVERIFY(dialogs_->shown.last().title.isEmpty());
    QCOMPARE(flagBytes(window_->state()), expected);
    for (const QCheckBox *c : window_->findChildren<QCheckBox *>()) {
        // The empty check is needed because startsWith() is true for an empty prefix, which would
        // expect ticks on boxes that the other grants leave alone.
        const bool ticked = !ticks.isEmpty() && c->objectName().startsWith(ticks);
        QVERIFY2(c->isChecked() == ticked, qPrintable(c->objectName() + (ticked ? " was not ticked" : " changed")));
    }

    save();
    QCOMPARE(dialogs_->messages(), (QStringList{"Ok", "Saved, Happy Gaming!"}));
    // The expected file is the loaded one with 0xFF at the grant's offsets. For All Armor that is
    // 7240 to 7242, while 7239 keeps its 0x5A.
    QByteArray image = before;
    for (int o : offsets)
        putLE(image, o, 1, 0xFF);
    const QString difference = fixture::firstDifference(fixture::readFile(path), image);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestFlagEditing::togglesSetBitsOutrightWhenBoxesDisagree()
{
    loadFixture(fixture::randomBytes());
    goToPage(5, true);
    // A grant over unchecked boxes: the boxes say "off", the bits say "on".
    element<QPushButton>("cmdMagic1")->click();
    // Box 3 stands for 0x80, which the grant has already set. A plain OR leaves 0xFF, where adding
    // the bit would overflow to 0x7F.
    box("chkMagic(3)")->setChecked(true);
    QCOMPARE(window_->state().SpellFlags[0], quint8(0xFF));
    box("chkMagic(3)")->setChecked(false);
    QCOMPARE(window_->state().SpellFlags[0], quint8(0x7F));
    QCOMPARE(window_->state().SpellFlags[1], quint8(0xFF));

    // A second Yes with a box still checked: the box says "on", the bit "off".
    box("chkMagic1(8)")->setChecked(true);
    // Leaving the page and coming back brings up the second prompt, whose Yes zeroes the bytes
    // under the checked box.
    goToPage(0, std::nullopt);
    goToPage(5, true);
    // Clearing 0x10 in a byte that is already 0 must leave 0; subtracting the bit would give 0xF0.
    box("chkMagic1(8)")->setChecked(false);
    QCOMPARE(window_->state().SpellFlags[3], quint8(0));
    box("chkMagic1(9)")->setChecked(true);
    QCOMPARE(window_->state().SpellFlags, (std::array<quint8, 4>{0, 0, 0, 0x20}));
}

void TestFlagEditing::allSpecialItemsAlwaysGivesEverything_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QStringList>("checkedBefore");

    QTest::newRow("editing, none checked") << true << QStringList{};
    QTest::newRow("editing, some checked") << true << QStringList{"chkItem(0)", "chkItem1(7)"};
    QTest::newRow("not editing, none checked") << false << QStringList{};
    QTest::newRow("not editing, some checked") << false << QStringList{"chkItem(5)"};
}

void TestFlagEditing::allSpecialItemsAlwaysGivesEverything()
{
    QFETCH(bool, editing);
    QFETCH(QStringList, checkedBefore);

    const QString path = loadFixture(fixture::validSaveState(53));
    goToPage(4, editing);
    // Boxes ticked beforehand give no change signal when the grant ticks them again, so the grant
    // cannot depend on those signals to fill the bytes. Flipping the boxes instead of setting them
    // would also fail here.
    for (const QString &name : checkedBefore)
        box(name)->setChecked(true);
    dialogs_->shown.clear();

    element<QPushButton>("cmdSpecial")->click();

    QCOMPARE(dialogs_->messages(), QStringList{"Ok"});
    QCOMPARE(window_->state().SpecialItemFlags, (std::array<quint8, 2>{0xFF, 0xFF}));
    for (int i = 0; i < 8; ++i) {
        QVERIFY(box(QStringLiteral("chkItem(%1)").arg(i))->isChecked());
        QVERIFY(box(QStringLiteral("chkItem1(%1)").arg(i))->isChecked());
    }
    save();
    QCOMPARE(getLE(fixture::readFile(path), 6841, 2), 0xFFFFu);
}

void TestFlagEditing::loadReplacesBytesAndKeepsEditMode()
{
    goToPage(4, true);
    box("chkItem(1)")->setChecked(true);
    // Box 1 stands for 1 << 1, so 0x02 is set in a byte that Yes had zeroed.
    QCOMPARE(window_->state().SpecialItemFlags[0], quint8(0x02));

    QByteArray bytes = fixture::randomBytes();
    putLE(bytes, 6841, 2, 0xC3E1);
    loadFixture(bytes);
    QVERIFY(window_->state().SpecialEditActive);
    // The loaded word 0xC3E1 replaces the edited byte: 0xE1 comes first, then 0xC3.
    QCOMPARE(window_->state().SpecialItemFlags, (std::array<quint8, 2>{0xE1, 0xC3}));
    QVERIFY(box("chkItem(1)")->isChecked());

    // Unchecking clears just that bit, which the loaded byte did not hold.
    box("chkItem(1)")->setChecked(false);
    QCOMPARE(window_->state().SpecialItemFlags[0], quint8(0xE1));
    // 0xE1 with 0x10 added is 0xF1, so edit mode chosen before the load still lets boxes write.
    box("chkItem(4)")->setChecked(true);
    QCOMPARE(window_->state().SpecialItemFlags[0], quint8(0xF1));
}

void TestFlagEditing::editsReachTheFileWithTheNextSave()
{
    const QByteArray before = fixture::validSaveState(61);
    const QString path = loadFixture(before);

    // Yes zeroes the four spell bytes, which is why the expected file below holds nothing there
    // but the two new bits.
    goToPage(5, true);
    box("chkMagic(0)")->setChecked(true);   // Life, player 1
    box("chkMagic1(4)")->setChecked(true);  // Aero, player 2
    goToPage(1, std::nullopt);
    element<QPushButton>("cmdArmor")->click();
    // Read from disk, not from the window: edits and grants stay in memory until Save.
    QVERIFY2(fixture::readFile(path) == before, "a flag edit reached the file before saving");

    save();
    QCOMPARE(dialogs_->messages(), (QStringList{"Ok", "Saved, Happy Gaming!"}));

    QByteArray expected = before;
    // Written as a two-byte word, 0x0010 gives 0x10 at 7243 and 0 at 7244. The second player's
    // word likewise has 0x01 in its first byte.
    putLE(expected, 7243, 2, 0x0010);
    putLE(expected, 7371, 2, 0x0001);
    putLE(expected, 7240, 3, 0xFFFFFF);
    const QString difference = fixture::firstDifference(fixture::readFile(path), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

QTEST_MAIN(TestFlagEditing)
#include "test_flag_editing.moc"
