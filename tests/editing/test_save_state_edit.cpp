// The editing model without a window: the texts a load gives the boxes, the
// order in which a save takes and checks the entries, and what it writes.

#include "editing/save_state_edit.h"
#include "file/save_state_file.h"
#include "tests/support/format_fixture.h"
#include "tests/support/save_state_fixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace fields;
using namespace file;
using namespace editing;

namespace {

// Tests name fields by their table name, and this turns the name into the index that Entries,
// FieldValues and the edit share. An unknown name aborts the whole program through qFatal, which
// never returns, so a typo can't pass as some other field.
std::size_t row(const char *name)
{
    for (const Field &f : kFields) {
        if (qstrcmp(f.name, name) == 0)
            return fieldIndex(f);
    }
    qFatal("no field %s", name);
}

// Entries as a user who typed nothing leaves them after a load: every box
// with its loaded text, the experience box as it starts, every list on the
// entry of its code (empty for a code outside its table).
Entries untouched(const SaveStateEdit &edit)
{
    Entries entries;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const Field &f = kFields[i];
        // Codes are handled first because their text comes from the list entry and not from
        // loadedText. With p1 weapon at code 35, listIndex gives 3 and the text is the name at
        // that place.
        if (f.encoding == Encoding::Code) {
            const QStringList names = listEntries(f);
            entries[i].text = edit.listIndex(i) ? names[*edit.listIndex(i)] : QString();
        } else if (f.owner == Owner::Experience) {
            entries[i].text = QString::fromLatin1(kEnterAmount);
        } else if (const std::optional<QString> text = edit.loadedText(i)) {
            // A field that has no loaded text and fits neither case above keeps the default Entry.
            entries[i].text = *text;
        }
    }
    return entries;
}

// The image with one field set to a raw value.
void put(QByteArray &image, const char *name, quint32 value)
{
    // Reads all fields, replaces one and puts all of them back. The value is the stored one, not
    // the one shown: 30 for an attack shows as 50.
    FieldValues values = fixture::valuesIn(image);
    values[row(name)] = value;
    putFields(image, values);
}

// One typed entry: a row name and its text, "<cut>" for a text the box cut.
using Typed = QList<QPair<QByteArray, QString>>;

} // namespace

// QTest can carry Typed through a data column and QFETCH only as a known metatype. The macro has
// to stand at global scope, outside the namespace above.
Q_DECLARE_METATYPE(Typed)

class TestSaveStateEdit final : public QObject {
    Q_OBJECT

private slots:
    void init();

    void loadGivesEachBoxItsText_data();
    void loadGivesEachBoxItsText();
    void refusedFileChangesNothing();
    void firstRefusalInEntryOrder_data();
    void firstRefusalInEntryOrder();
    void typedExperienceStaysTakenWhenRefused();
    void namedListEntriesAreTakenBeforeLaterRefusal();
    void saveWritesEveryFieldAndNothingElse();
    void refusedTargetTakesNoEntry();
    void stateOfAnArchiveLoadsOnlyWhenChosen();
    void stateOfAnArchiveSavesAgainAndAgain();

private:
    // Each call writes to the same name in the current folder, so a second call in one test would
    // replace the loaded file.
    QString writeImage(const QByteArray &bytes) const { return fixture::writeFile(dir_->path(), "s.zs1", bytes); }

    std::unique_ptr<QTemporaryDir> dir_;
    // The bytes init() put on disk. Tests compare the file with them to show that a refused save
    // wrote nothing.
    QByteArray image_;
    SaveStateEdit edit_;
};

// QtTest calls this before each test function and each data row, so every case starts from the
// same file and a newly loaded edit, whatever the one before saved or deleted.
void TestSaveStateEdit::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    image_ = fixture::validSaveState(3);
    // Stored as the unsigned 4294967254, which the money box has to show as -42.
    put(image_, "money", quint32(-42));
    put(image_, "p2 attack", 30);
    put(image_, "p1 hit points", 300);
    put(image_, "p1 weapon", 35);  // Axe
    put(image_, "p2 weapon", 99);  // no weapon of the table
    put(image_, "p1 experience", 5000);
    // A fresh edit, so that no path, choices or taken values carry over from the previous case.
    edit_ = SaveStateEdit();
    QCOMPARE(edit_.load(writeImage(image_)), QString());
}

void TestSaveStateEdit::loadGivesEachBoxItsText_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("text");  // "-": the box keeps its own text
    QTest::addColumn<int>("listIndex"); // -1: none

    QTest::newRow("money is signed") << QByteArray("money") << "-42" << -1;
    QTest::newRow("attack is shown 20 up") << QByteArray("p2 attack") << "50" << -1;
    QTest::newRow("hit points") << QByteArray("p1 hit points") << "300" << -1;
    QTest::newRow("experience is never shown") << QByteArray("p1 experience") << "-" << -1;
    // The list index is the place in the table and not the code: code 35 sits at place 3.
    QTest::newRow("weapon in the table") << QByteArray("p1 weapon") << "-" << 3;
    QTest::newRow("weapon outside the table") << QByteArray("p2 weapon") << "-" << -1;
}

void TestSaveStateEdit::loadGivesEachBoxItsText()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, text);
    QFETCH(int, listIndex);
    const std::size_t i = row(field.constData());

    // A missing text becomes "-", the mark the data rows use for it.
    QCOMPARE(edit_.loadedText(i).value_or(QStringLiteral("-")), text);
    // Only Code fields are asked for a list index, so the -1 in the other rows is not checked.
    if (kFields[i].encoding == Encoding::Code)
        QCOMPARE(edit_.listIndex(i).value_or(-1), listIndex);
}

void TestSaveStateEdit::refusedFileChangesNothing()
{
    const QString path = edit_.path();
    const quint32 money = edit_.stored(row("money"));
    const QString missing = QDir(dir_->path()).filePath("missing.zs1");
    // A refused load returns its message, which has to name the path in the platform's own
    // notation. The path and values of the earlier load must survive it.
    const QString refusal = edit_.load(missing);
    QVERIFY2(refusal.contains(QDir::toNativeSeparators(missing)), qPrintable(refusal));
    QCOMPARE(edit_.path(), path);
    QCOMPARE(edit_.stored(row("money")), money);
}

// Most of the rows type two bad entries, and the named field is the one that must be refused
// first. Together they fix the order: lists, money, experience; and quantities, hit points, stats.
// Typing the later one first shows that the order typed plays no part.
void TestSaveStateEdit::firstRefusalInEntryOrder_data()
{
    QTest::addColumn<Typed>("typed");
    QTest::addColumn<QByteArray>("field");  // empty: saved
    QTest::addColumn<QString>("message");

    QTest::newRow("nothing typed") << Typed{} << QByteArray() << QString();
    // Lists first, though money comes first in the file.
    QTest::newRow("list before money")
        << Typed{{"money", "x"}, {"p2 weapon", "Stick"}} << QByteArray("p2 weapon")
        << "Please choose Player 2 Weapon from the list";
    // Both amounts are one above the limit of 9,999,999, so only the order decides which is
    // reported.
    QTest::newRow("money before experience")
        << Typed{{"p1 experience", "10,000,000"}, {"money", "10000000"}} << QByteArray("money")
        << "Please set Money to 9,999,999 or below";
    QTest::newRow("quantities before hit points")
        << Typed{{"p1 hit points", "70000"}, {"item 4 quantity", "100"}} << QByteArray("item 4 quantity")
        << "Please set all items to 99 or below";
    // Player 1's stats lie before player 2's hit points in the file.
    QTest::newRow("hit points before stats")
        << Typed{{"p1 defense", "256"}, {"p2 max hit points", "65536"}} << QByteArray("p2 max hit points")
        << "Please set all HP and Max HP to 65535 or below";
    // Both values break the same limit of 255, and player 1's field wins by its lower index.
    QTest::newRow("lowest index within a group")
        << Typed{{"p2 evade", "300"}, {"p1 speed", "300"}} << QByteArray("p1 speed")
        << "Please set all stats to 255 or below";
    QTest::newRow("a cut text is no number")
        << Typed{{"p1 white mp", "<cut>"}} << QByteArray("p1 white mp")
        << "Please enter a number for Player 1 White Magic Points";
    // The box shows the stored byte plus 20, so 19 would need -1 in the byte, while 20 is stored
    // as 0.
    QTest::newRow("attack below what its byte holds")
        << Typed{{"p2 attack", "19"}} << QByteArray("p2 attack") << "Please set Player 2 Attack to 20 or above";
}

void TestSaveStateEdit::firstRefusalInEntryOrder()
{
    QFETCH(Typed, typed);
    QFETCH(QByteArray, field);
    QFETCH(QString, message);

    Entries entries = untouched(edit_);
    // A cut entry carries "1", a valid number by itself, so that only the cut flag can cause the
    // refusal.
    for (const auto &[name, text] : typed)
        entries[row(name.constData())] = text == "<cut>" ? Entry{QStringLiteral("1"), true} : Entry{text, false};
    const SaveOutcome outcome = edit_.save(entries);

    if (field.isEmpty()) {
        QVERIFY2(outcome.kind == SaveOutcome::Kind::Saved, qPrintable(outcome.message));
        // Saving untouched entries has to give back the same bytes. That includes weapon code 99,
        // whose box is empty, and the experience, whose box holds only its prompt.
        QCOMPARE(fixture::readFile(edit_.path()), image_);
        return;
    }
    QVERIFY(outcome.kind == SaveOutcome::Kind::EntryRefused);
    QCOMPARE(outcome.message, message);
    QCOMPARE(QByteArray(kFields[outcome.field].name), field);
    // The entries before the refused one may have been taken into the edit, but none of them
    // reaches the file.
    QCOMPARE(fixture::readFile(edit_.path()), image_);
}

void TestSaveStateEdit::typedExperienceStaysTakenWhenRefused()
{
    const std::size_t experience = row("p1 experience");
    Entries entries = untouched(edit_);
    // The fraction is rounded away, giving 12345678. That is above 9,999,999, so the save is
    // refused, yet the edit already holds the value.
    entries[experience].text = QStringLiteral("12345678.4");
    QCOMPARE(edit_.save(entries).field, experience);
    QCOMPARE(qint32(edit_.stored(experience)), 12345678);

    // Clearing the box or leaving its prompt keeps the refused value.
    for (const QString &kept : {QString(), QString::fromLatin1(kEnterAmount)}) {
        // Neither text counts as a new amount, so the save checks the stored 12345678 again and
        // refuses it again. The 5000 from the file does not come back.
        entries[experience].text = kept;
        const SaveOutcome outcome = edit_.save(entries);
        QVERIFY(outcome.kind == SaveOutcome::Kind::EntryRefused);
        QCOMPARE(outcome.message, QStringLiteral("Please set EXP to 9,999,999 or below"));
    }

    // This text is not accepted as a number, so unlike the amount that was too high it is not
    // taken, and 12345678 stays.
    entries[experience].text = QStringLiteral("-1e3");
    QCOMPARE(edit_.save(entries).message, QStringLiteral("Please enter a number for EXP"));
    QCOMPARE(qint32(edit_.stored(experience)), 12345678);
}

void TestSaveStateEdit::namedListEntriesAreTakenBeforeLaterRefusal()
{
    Entries entries = untouched(edit_);
    // List names match whatever their case and despite spaces around them.
    entries[row("p2 weapon")].text = QStringLiteral("  ninja STAR ");
    entries[row("item 3 code")].text = QStringLiteral("Heal");
    entries[row("money")].text = QStringLiteral("lots");
    const SaveOutcome outcome = edit_.save(entries);

    QCOMPARE(QByteArray(kFields[outcome.field].name), QByteArray("money"));
    // The edit stores the code, while chosenEntries below holds the place in the list: 46 is at
    // place 14, and Heal's 17 at place 1.
    QCOMPARE(edit_.stored(row("p2 weapon")), quint32(46));
    QCOMPARE(edit_.stored(row("item 3 code")), quint32(17));
    // The entries the texts named, for the lists to show; the untouched p1
    // weapon names its own entry again.
    QVERIFY(std::find(outcome.chosenEntries.begin(), outcome.chosenEntries.end(),
                      std::make_pair(row("p2 weapon"), 14)) != outcome.chosenEntries.end());
    QVERIFY(std::find(outcome.chosenEntries.begin(), outcome.chosenEntries.end(),
                      std::make_pair(row("item 3 code"), 1)) != outcome.chosenEntries.end());
    // The taken codes live only in the edit; the refused money kept the file from being written.
    QCOMPARE(fixture::readFile(edit_.path()), image_);
}

void TestSaveStateEdit::saveWritesEveryFieldAndNothingElse()
{
    Entries entries = untouched(edit_);
    // 1000.5 lies midway between two whole numbers and goes to the even 1000; rounding half up
    // would give 1001.
    entries[row("money")].text = QStringLiteral("1,000.5");  // half to even
    entries[row("p2 attack")].text = QStringLiteral("20");
    entries[row("p1 experience")].text = QStringLiteral("777");
    entries[row("p2 weapon")].text = QStringLiteral("Axe");
    // Bits and fills go straight into the edit and not through Entries, so they must still be
    // there when save() takes the typed texts.
    edit_.setBit(row("p1 spells 2"), 0x40, true);
    edit_.fill(Owner::OwnedArmor, 0xFF);

    const SaveOutcome outcome = edit_.save(entries);
    QVERIFY2(outcome.kind == SaveOutcome::Kind::Saved, qPrintable(outcome.message));

    // Built from the image made by init() and not from the saved file, so a changed byte outside
    // the fields set here fails the comparison too.
    QByteArray expected = image_;
    put(expected, "money", 1000);
    put(expected, "p2 attack", 0);
    put(expected, "p1 experience", 777);
    put(expected, "p2 weapon", 35);
    // Only the bit 0x40 is added; the field's other bits must stay as loaded.
    put(expected, "p1 spells 2", fixture::valuesIn(image_)[row("p1 spells 2")] | 0x40);
    put(expected, "owned armor 1", 0xFF);
    put(expected, "owned armor 2", 0xFF);
    put(expected, "owned armor 3", 0xFF);
    const QByteArray written = fixture::readFile(edit_.path());
    QVERIFY2(written == expected, qPrintable(fixture::firstDifference(written, expected)));
    // After a save the box text comes from the stored value, so the typed "1,000.5" now reads
    // "1000".
    QCOMPARE(edit_.loadedText(row("money")), QStringLiteral("1000"));
}

// An archive of several states loads none until one is chosen: the file
// loaded before stays the one shown and saved.
void TestSaveStateEdit::stateOfAnArchiveLoadsOnlyWhenChosen()
{
    const QString before = edit_.path();
    const quint32 money = edit_.stored(row("money"));
    const QString archive = fixture::writeFile(
        dir_->path(), "Game.bsz",
        fixture::bsnesArchive({{"Quick/Slot 1.bst", fixture::bsnesPacked(fixture::bsnesStandaloneState(fixture::validWram(5))), 1},
                               {"Quick/Undo.bst", fixture::bsnesPacked(fixture::bsnesStandaloneState(fixture::validWram(6))), 2}}));

    // The load reports a message and also fills choices(). A message therefore doesn't mean that
    // there is nothing to open.
    QVERIFY(!edit_.load(archive).isEmpty());
    QCOMPARE(int(edit_.choices().size()), 2);
    QCOMPARE(edit_.path(), before);
    QCOMPARE(edit_.stored(row("money")), money);
    QVERIFY(!edit_.state());

    // Place 1 is Quick slot 1, because Undo, with the later stamp, is listed first. It is copied
    // out since the load below empties the choices.
    const StoredState slot = edit_.choices()[1];
    QCOMPARE(edit_.load(archive, slot), QString());
    QVERIFY(edit_.choices().empty());
    QCOMPARE(edit_.path(), archive);
    QCOMPARE(edit_.state()->name, QStringLiteral("Quick slot 1"));
    // The two states were built from different seeds, 5 and 6, so reading Undo by mistake would
    // show here. The bytes are bare WRAM, hence the offset 0.
    QCOMPARE(edit_.stored(row("money")), fieldsFromBytes(fixture::validWram(5), 0)[row("money")]);

    // Another file of one kind: no state of an archive is open any more.
    QCOMPARE(edit_.load(before), QString());
    QVERIFY(!edit_.state());
}

// A save packs the state anew, which gives it another checksum: the next save
// must know it by that one, or it would take the state for one that changed.
void TestSaveStateEdit::stateOfAnArchiveSavesAgainAndAgain()
{
    const QString archive = fixture::writeFile(
        dir_->path(), "Game.bsz",
        fixture::bsnesArchive({{"Quick/Slot 1.bst", fixture::bsnesPacked(fixture::bsnesStandaloneState(fixture::validWram(7))), 1},
                               {"Quick/Undo.bst", fixture::bsnesPacked(fixture::bsnesStandaloneState(fixture::validWram(8))), 2}}));
    QVERIFY(!edit_.load(archive).isEmpty());
    QCOMPARE(edit_.load(archive, edit_.choices()[0]), QString());
    // The first round would pass even if the edit kept the old checksum; only the second shows
    // that it learned the new one.
    for (const char *money : {"1234", "5678"}) {
        Entries entries = untouched(edit_);
        entries[row("money")].text = QLatin1String(money);
        const SaveOutcome outcome = edit_.save(entries);
        QVERIFY2(outcome.kind == SaveOutcome::Kind::Saved, qPrintable(outcome.message));
        // Reads the archive from disk again with the state the edit holds after the save, so that
        // state must match the newly packed entry.
        QCOMPARE(readFields(archive, edit_.state()).values[row("money")], QByteArray(money).toUInt());
    }
}

void TestSaveStateEdit::refusedTargetTakesNoEntry()
{
    // The file vanishes after the load, so the save has no target. It must find that out before
    // taking any entry.
    QVERIFY(QFile::remove(edit_.path()));
    Entries entries = untouched(edit_);
    entries[row("p2 weapon")].text = QStringLiteral("Axe");
    entries[row("p1 experience")].text = QStringLiteral("9");
    const SaveOutcome outcome = edit_.save(entries);

    QVERIFY(outcome.kind == SaveOutcome::Kind::FileRefused);
    QVERIFY2(outcome.message.contains(QDir::toNativeSeparators(edit_.path())), qPrintable(outcome.message));
    QVERIFY(outcome.chosenEntries.empty());
    // Both typed texts were valid, so 99 and 5000 remain only because the file was checked first.
    // Otherwise the edit would hold 35 and 9.
    QCOMPARE(edit_.stored(row("p2 weapon")), quint32(99));
    QCOMPARE(qint32(edit_.stored(row("p1 experience"))), 5000);
}

QTEST_GUILESS_MAIN(TestSaveStateEdit)
#include "test_save_state_edit.moc"
