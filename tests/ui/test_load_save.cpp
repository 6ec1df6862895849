// Loading a save state into the window and saving it back, through the
// window's own commands, with the file compared byte for byte.

#include "savestate/field_map.h"
#include "tests/support/save_state_fixture.h"
#include "tests/support/window_test.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using fixture::getLE;
using fixture::putLE;

namespace {

const QString kSaved = QStringLiteral("Saved, Happy Gaming!");
const QString kPleaseLoad = QStringLiteral("Please load a file");

} // namespace

class TestLoadSave final : public WindowTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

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
    void correctedSaveSucceedsAfterRefusal();
    void listTextsBecomeCodes_data();
    void listTextsBecomeCodes();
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
    void otherDragsAreNotTaken_data();
    void otherDragsAreNotTaken();

private:
    QLineEdit *box(const QString &name) const { return element<QLineEdit>(name); }
    QComboBox *list(const QString &name) const { return element<QComboBox>(name); }

    // Drags the data over a widget of the window and drops it; true when the drag was accepted.
    bool drop(const QString &target, const QList<QUrl> &urls, const QString &text = {});
    // Every box text and list text of this window, for "nothing changed" checks.
    QStringList snapshot() const;
};

void TestLoadSave::init()
{
    openWindow();
}

void TestLoadSave::cleanup()
{
    closeWindow();
}

bool TestLoadSave::drop(const QString &target, const QList<QUrl> &urls, const QString &text)
{
    QWidget *widget = target.isEmpty() ? window_.get() : element<QWidget>(target);
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        widget = combo->lineEdit();
    QMimeData mime;
    mime.setUrls(urls);
    if (!text.isEmpty())
        mime.setText(text);
    const QPoint at = widget->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &dropped);
    return dropped.isAccepted();
}

QStringList TestLoadSave::snapshot() const
{
    return WindowTest::snapshot(window_.get());
}

void TestLoadSave::loadShowsEveryBoxAndCode_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("width");
    QTest::addColumn<uint>("stored");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("shown");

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

    QByteArray bytes = fixture::randomBytes();
    putLE(bytes, offset, width, stored);
    const QString path = writeImage("state.zst", bytes);
    load(path);

    QVERIFY2(dialogs_->shown.size() == 1, "only the file dialog should have been shown");
    QCOMPARE(window_->state().SaveStatePath, path);
    if (auto *b = window_->findChild<QLineEdit *>(element)) {
        QCOMPARE(b->text(), shown);
    } else {
        QComboBox *c = list(element);
        QCOMPARE(c->currentText(), shown);
        QCOMPARE(c->currentIndex(), c->findText(shown) >= 0 && !shown.isEmpty() ? c->findText(shown) : -1);
    }
    QCOMPARE(fixture::readFile(path), bytes);
}

void TestLoadSave::loadKeepsExperienceBoxAndCheckBoxes()
{
    QByteArray bytes = fixture::randomBytes();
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
    for (const QCheckBox *c : window_->findChildren<QCheckBox *>())
        QVERIFY2(!c->isChecked(), qPrintable(c->objectName() + " was checked by a load"));
    QVERIFY(!s.SpecialEditActive && !s.SpellEditActive);
}

void TestLoadSave::saveWithoutEditsKeepsEveryByte()
{
    const QByteArray bytes = fixture::validSaveState(7);
    const QString path = writeImage("state.zs1", bytes);
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    load(path);
    save();

    QCOMPARE(dialogs_->messages(), QStringList{kSaved});
    const ScriptedDialogs::Shown &last = dialogs_->shown.last();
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
    QTest::newRow("money 9,999,999") << "txtMoney" << "9,999,999" << 6807 << QByteArray::fromHex("7F969800");
    QTest::newRow("experience 5000") << "txtExp" << "5000" << 7204 << QByteArray::fromHex("881300");
    QTest::newRow("experience max") << "txtExp" << "9999999" << 7204 << QByteArray::fromHex("7F9698");
    QTest::newRow("experience 9999999.4") << "txtExp" << "9999999.4" << 7204 << QByteArray::fromHex("7F9698");
    QTest::newRow("p1 hp 300") << "txtHP(0)" << "300" << 7207 << QByteArray::fromHex("2C01");
    QTest::newRow("p1 max hp 65535") << "txtHP(1)" << "65535" << 7209 << QByteArray::fromHex("FFFF");
    QTest::newRow("p2 max hp 258") << "txtHP(3)" << " 258 " << 7337 << QByteArray::fromHex("0201");
    QTest::newRow("p1 black mp 99") << "txtMP(1)" << "99" << 7212 << QByteArray::fromHex("63");
    QTest::newRow("p2 wizard mp") << "txtMP(5)" << "0" << 7341 << QByteArray::fromHex("00");
    QTest::newRow("attack 20") << "txtStat(5)" << "20" << 7349 << QByteArray::fromHex("00");
    QTest::newRow("attack 255") << "txtStat(5)" << "255" << 7349 << QByteArray::fromHex("EB");
    QTest::newRow("p2 defense") << "txtStat(6)" << "200" << 7350 << QByteArray::fromHex("C8");
    QTest::newRow("p1 accuracy") << "txtStat(3)" << "17" << 7251 << QByteArray::fromHex("11");
    QTest::newRow("p2 evade") << "txtStat(10)" << "255" << 7380 << QByteArray::fromHex("FF");
    QTest::newRow("qty 12.5 to even") << "txtQty(0)" << "12.5" << 6834 << QByteArray::fromHex("0C");
    QTest::newRow("qty 13.5 to even") << "txtQty(3)" << "13.5" << 6840 << QByteArray::fromHex("0E");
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
    box(element)->setText(text);
    save();

    QCOMPARE(dialogs_->messages(), QStringList{kSaved});
    QByteArray expected = before;
    expected.replace(offset, written.size(), written);
    const QByteArray after = fixture::readFile(path);
    QCOMPARE(after.mid(offset, written.size()).toHex(), written.toHex());
    QVERIFY2(after == expected, "bytes other than the edited field changed");
}

void TestLoadSave::editedRoundTripMatchesExpectedImage()
{
    QByteArray before = fixture::validSaveState(11);
    putLE(before, 7236, 1, 40);  // p1 weapon: Dragon Claw
    putLE(before, 7364, 1, 0);   // p2 weapon outside the table
    putLE(before, 6835, 1, 18);  // item 2: Seed
    const QString path = writeImage("state.zst", before);
    load(path);

    box("txtMoney")->setText("1,234,567");
    box("txtExp")->setText("5000");
    box("txtHP(0)")->setText("300");
    box("txtStat(5)")->setText("21");
    list("cboWeapon(1)")->setCurrentIndex(3);            // Axe
    list("cboItem(1)")->setEditText("Refresher");        // typed, naming an entry
    list("cboItem(2)")->setEditText("Potion");           // typed, naming none
    save();
    QCOMPARE(dialogs_->messages(), QStringList{kSaved});

    QByteArray expected = before;
    putLE(expected, 6807, 4, 1234567);
    putLE(expected, 7204, 3, 5000);
    putLE(expected, 7207, 2, 300);
    putLE(expected, 7349, 1, 1);
    putLE(expected, 7364, 1, 35);
    putLE(expected, 6835, 1, 19);
    const QString difference = fixture::firstDifference(fixture::readFile(path), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(window_->state().WeaponCode[1], quint8(35));
    QCOMPARE(window_->state().Experience, 5000);
}

void TestLoadSave::refusedSaveLeavesFileUnchanged_data()
{
    QTest::addColumn<QStringList>("edits");  // "element=text"
    QTest::addColumn<QString>("message");

    QTest::newRow("money over") << QStringList{"txtMoney=10000000"} << "Please set Money to 9,999,999 or below";
    QTest::newRow("money grouped over") << QStringList{"txtMoney=10,000,000"} << "Please set Money to 9,999,999 or below";
    QTest::newRow("money 9999999.4") << QStringList{"txtMoney=9999999.4"} << "Please set Money to 9,999,999 or below";
    QTest::newRow("money below 32 bits") << QStringList{"txtMoney=-2147483649"} << "Please set Money to -2,147,483,648 or above";
    QTest::newRow("money empty") << QStringList{"txtMoney="} << "Please enter a number for Money";
    QTest::newRow("exp over") << QStringList{"txtExp=10000000"} << "Please set EXP to 9,999,999 or below";
    QTest::newRow("exp beyond 32 bits") << QStringList{"txtExp=5000000000"} << "Please set EXP to 9,999,999 or below";
    QTest::newRow("exp negative") << QStringList{"txtExp=-1"} << "Please set EXP to 0 or above";
    QTest::newRow("exp not a number") << QStringList{"txtExp=lots"} << "Please enter a number for EXP";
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
    QTest::newRow("attack below 20") << QStringList{"txtStat(5)=19"} << "Please set Player 2 Attack to 20 or above";
    QTest::newRow("attack 5") << QStringList{"txtStat(5)=5"} << "Please set Player 2 Attack to 20 or above";
    QTest::newRow("money before qty") << QStringList{"txtQty(0)=100", "txtMoney=10,000,000"} << "Please set Money to 9,999,999 or below";
    QTest::newRow("exp before qty") << QStringList{"txtQty(0)=abc", "txtExp=10000000"} << "Please set EXP to 9,999,999 or below";
    QTest::newRow("qty before hp") << QStringList{"txtHP(0)=65536", "txtQty(3)=100"} << "Please set all items to 99 or below";
    QTest::newRow("hp before mp") << QStringList{"txtMP(0)=100", "txtHP(3)=x"} << "Please enter a number for Player 2 Max Hit Points";
    QTest::newRow("mp before stats") << QStringList{"txtStat(0)=256", "txtMP(5)=100"} << "Please set all MP to 99 or below";
    QTest::newRow("lowest index decides") << QStringList{"txtStat(9)=256", "txtStat(2)=-5"} << "Please set Player 1 Magic to 0 or above";
}

void TestLoadSave::refusedSaveLeavesFileUnchanged()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, message);

    const QByteArray before = fixture::validSaveState(5);
    const QString path = writeImage("state.zst", before);
    load(path);
    for (const QString &edit : edits) {
        const int eq = edit.indexOf('=');
        box(edit.left(eq))->setText(edit.mid(eq + 1));
    }
    save();

    QCOMPARE(dialogs_->messages(), QStringList{message});
    QVERIFY(dialogs_->shown.last().title.isEmpty());
    QVERIFY2(fixture::readFile(path) == before, "a refused save changed the file");
}

void TestLoadSave::loadedExperienceOverBoundIsRefusedUntilTyped()
{
    QByteArray before = fixture::validSaveState(9);
    putLE(before, 7204, 3, 10000000);
    const QString path = writeImage("state.zst", before);
    load(path);
    save();
    QCOMPARE(dialogs_->messages(), QStringList{"Please set EXP to 9,999,999 or below"});
    QCOMPARE(fixture::readFile(path), before);

    box("txtExp")->setText("");
    save();
    QCOMPARE(dialogs_->messages().size(), 2);
    QCOMPARE(dialogs_->messages().last(), QStringLiteral("Please set EXP to 9,999,999 or below"));

    box("txtExp")->setText("123");
    save();
    QCOMPARE(dialogs_->messages().last(), kSaved);
    QCOMPARE(getLE(fixture::readFile(path), 7204, 3), 123u);
}

void TestLoadSave::correctedSaveSucceedsAfterRefusal()
{
    // A value typed before the load is kept and written as the new file's experience.
    box("txtExp")->setText("777");
    const QByteArray before = fixture::validSaveState(13);
    const QString path = writeImage("state.zst", before);
    load(path);
    QCOMPARE(box("txtExp")->text(), QStringLiteral("777"));

    box("txtQty(1)")->setText("100");
    save();
    QCOMPARE(fixture::readFile(path), before);
    // The experience taken from the box before the refusal stays taken.
    QCOMPARE(window_->state().Experience, 777);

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

    // The fixture holds weapon 40 and item code 18 in every slot it names.
    QTest::newRow("weapon exact") << "cboWeapon(0)" << "Bow Of Grace" << 7236 << 45u;
    QTest::newRow("weapon other case") << "cboWeapon(0)" << "axe" << 7236 << 40u;
    QTest::newRow("weapon trailing blank") << "cboWeapon(1)" << "Axe " << 7364 << 40u;
    QTest::newRow("weapon empty") << "cboWeapon(1)" << "" << 7364 << 40u;
    QTest::newRow("item exact") << "cboItem(3)" << "Heal" << 6839 << 17u;
    QTest::newRow("item unknown") << "cboItem(0)" << "Elixir" << 6833 << 18u;
}

void TestLoadSave::listTextsBecomeCodes()
{
    QFETCH(QString, element);
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(uint, code);

    QByteArray before = fixture::validSaveState(17);
    for (int o : {7236, 7364})
        putLE(before, o, 1, 40);
    for (int o : {6833, 6835, 6837, 6839})
        putLE(before, o, 1, 18);
    const QString path = writeImage("state.zst", before);
    load(path);
    list(element)->setEditText(text);
    save();
    QCOMPARE(dialogs_->messages(), QStringList{kSaved});
    QCOMPARE(getLE(fixture::readFile(path), offset, 1), code);
}

void TestLoadSave::codeOutsideTableClearsListAndIsKept()
{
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
    list("cboWeapon(1)")->setEditText("Axx");

    load(path);
    QCOMPARE(list("cboWeapon(1)")->currentIndex(), 3);
    QCOMPARE(list("cboWeapon(1)")->currentText(), QStringLiteral("Axe"));
}

void TestLoadSave::cancelBeforeAnyLoad()
{
    load(std::nullopt);
    QCOMPARE(dialogs_->messages(), QStringList{kPleaseLoad});
    QVERIFY(window_->state().SaveStatePath.isEmpty());

    element<QAction>("mnuSave")->trigger();
    save();
    QCOMPARE(dialogs_->messages(), (QStringList{kPleaseLoad, kPleaseLoad, kPleaseLoad}));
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
    box("txtStat(0)")->setText("edited");
    const QStringList before = snapshot();
    const EditorState stateBefore = window_->state();

    QString bad = QDir(dir_->path()).filePath("bad.zst");
    if (kind == "folder")
        QVERIFY(QDir(dir_->path()).mkdir("bad.zst"));
    else if (kind == "short")
        writeImage("bad.zst", fixture::randomBytes(savestate::kMinimumFileSize - 1));
    else if (kind == "empty")
        writeImage("bad.zst", QByteArray());
    load(bad);

    QCOMPARE(dialogs_->messages().size(), 1);
    QVERIFY2(dialogs_->messages().first().contains(QDir::toNativeSeparators(bad)),
             qPrintable("the message does not name the file: " + dialogs_->messages().first()));
    QCOMPARE(snapshot(), before);
    QCOMPARE(window_->state().SaveStatePath, goodPath);
    QCOMPARE(window_->state().WeaponCode, stateBefore.WeaponCode);
    QCOMPARE(window_->state().SpellFlags, stateBefore.SpellFlags);
    QCOMPARE(window_->state().Experience, stateBefore.Experience);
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
    QByteArray onDisk = before;
    if (kind == "readonly") {
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    } else if (kind == "vanished") {
        QVERIFY(QFile::remove(path));
        onDisk.clear();
    } else {
        onDisk = before.left(savestate::kMinimumFileSize - 1);
        writeImage("state.zst", onDisk);
    }
    save();

    QCOMPARE(dialogs_->messages().size(), 1);
    QVERIFY2(!dialogs_->messages().contains(kSaved), "a failed save was reported as saved");
    QVERIFY2(dialogs_->messages().first().contains(QDir::toNativeSeparators(path)),
             qPrintable("the message does not name the file: " + dialogs_->messages().first()));
    if (kind == "vanished")
        QVERIFY2(!QFile::exists(path), "a save created the vanished file");
    else
        QVERIFY2(fixture::readFile(path) == onDisk, "a refused save changed the file");
}

void TestLoadSave::droppedFileLoadsAsConfirmed_data()
{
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
    QVERIFY(drop(target, {QUrl::fromLocalFile(path)}, path));
    QCOMPARE(window_->state().SaveStatePath, path);
    QCOMPARE(box("txtMoney")->text(), QStringLiteral("4242"));
    QVERIFY(dialogs_->shown.isEmpty());

    // The same rules as File > Load: a short file is refused with its message and changes nothing.
    const QString shortPath = writeImage("short.zst", bytes.left(100));
    QVERIFY(drop(target, {QUrl::fromLocalFile(shortPath)}));
    QCOMPARE(dialogs_->messages().size(), 1);
    QVERIFY(dialogs_->messages().first().contains(QDir::toNativeSeparators(shortPath)));
    QCOMPARE(window_->state().SaveStatePath, path);
    QCOMPARE(box("txtMoney")->text(), QStringLiteral("4242"));
}

void TestLoadSave::otherDragsAreNotTaken_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    const QString a = QStringLiteral("/tmp/a.zst");
    QTest::newRow("two files") << QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile("/tmp/b.zst")};
    QTest::newRow("remote address") << QList<QUrl>{QUrl("https://example.org/a.zst")};
    QTest::newRow("plain text") << QList<QUrl>{};
}

void TestLoadSave::otherDragsAreNotTaken()
{
    QFETCH(QList<QUrl>, urls);
    drop(QString(), urls, urls.isEmpty() ? QStringLiteral("hello") : QString());
    QVERIFY(window_->state().SaveStatePath.isEmpty());
    QVERIFY(dialogs_->shown.isEmpty());
}

QTEST_MAIN(TestLoadSave)
#include "test_load_save.moc"
