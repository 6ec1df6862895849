/*
 * Runs typed text through the entry and list checks and compares the exact refusal sentence, and
 * for accepted text the stored number or list position. Rows name a box by owner and index, which
 * fieldOf turns into the field description that checkEntry, checkListText and boxName work on. Qt
 * Test calls a slot ending in _data first, then the slot of the same name once per row, so one
 * failing row does not stop the others. The last two slots use no rows: one walks the whole field
 * table for missing or repeated names, the other checks a field built by hand.
 */
#include "fields/entry_checks.h"

#include <QSet>
#include <QString>
#include <QtTest>

using namespace fields;

// Lets an Owner travel through QVariant, which is how addColumn and QFETCH carry row values. The
// macro has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(fields::Owner)

namespace {

// Sentences expected above an upper bound. Those for items, HP, MP and stats speak for the whole
// group, whichever box was wrong; the lower bound sentences in the rows name the single box
// instead.
const QString kMoney = QStringLiteral("Please set Money to 9,999,999 or below");
const QString kExp = QStringLiteral("Please set EXP to 9,999,999 or below");
const QString kQty = QStringLiteral("Please set all items to 99 or below");
const QString kHP = QStringLiteral("Please set all HP and Max HP to 65535 or below");
const QString kMP = QStringLiteral("Please set all MP to 99 or below");
const QString kStats = QStringLiteral("Please set all stats to 255 or below");

} // namespace

class TestEntryChecks : public QObject {
    Q_OBJECT

private slots:
    void checksEntry_data();
    void checksEntry();
    void namesEveryBox_data();
    void namesEveryBox();
    void checksListText_data();
    void checksListText();
    void everyBoxAndListHasItsOwnName();
    void rowWithoutWordingStillRefuses();
};

void TestEntryChecks::checksEntry_data()
{
    // The order of these columns is the order of the << values in each row, and the types must
    // match exactly, hence the qint64 casts.
    QTest::addColumn<Owner>("owner");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");  // empty: accepted
    // Compared only when the text is accepted; refused rows carry 0 as filler.
    QTest::addColumn<qint64>("value");

    const QString ok;
    // A 1 with 300 zeros: a double can still hold it, a 64-bit integer cannot, so converting to an
    // integer before the range check would go wrong.
    const QString huge = QStringLiteral("1") + QString(300, u'0');

    // Each upper bound and the first value above it.
    QTest::newRow("money 9,999,999") << Owner::Money << 0 << "9,999,999" << ok << qint64(9999999);
    // Typed without commas on purpose: grouping is optional, and the refusal is the same either
    // way.
    QTest::newRow("money 10,000,000") << Owner::Money << 0 << "10000000" << kMoney << qint64(0);
    QTest::newRow("experience 9,999,999") << Owner::Experience << 0 << "9999999" << ok << qint64(9999999);
    QTest::newRow("experience 10,000,000") << Owner::Experience << 0 << "10,000,000" << kExp << qint64(0);
    QTest::newRow("quantity 99") << Owner::Quantity << 3 << "99" << ok << qint64(99);
    QTest::newRow("quantity 100") << Owner::Quantity << 3 << "100" << kQty << qint64(0);
    QTest::newRow("hp 65535") << Owner::HitPoints << 0 << "65535" << ok << qint64(65535);
    // Index 3 is Player 2's maximum, so this also shows that current and maximum hit points share
    // one sentence.
    QTest::newRow("max hp 65536") << Owner::HitPoints << 3 << "65536" << kHP << qint64(0);
    QTest::newRow("mp 99") << Owner::MagicPoints << 5 << "99" << ok << qint64(99);
    QTest::newRow("mp 100") << Owner::MagicPoints << 0 << "100" << kMP << qint64(0);
    QTest::newRow("stat 255") << Owner::Stat << 0 << "255" << ok << qint64(255);
    QTest::newRow("stat 256") << Owner::Stat << 10 << "256" << kStats << qint64(0);
    QTest::newRow("attack 255") << Owner::Stat << 5 << "255" << ok << qint64(255);
    QTest::newRow("attack 256") << Owner::Stat << 5 << "256" << kStats << qint64(0);

    // Experience is rounded before its check, every other box after.
    QTest::newRow("experience 9999999.4") << Owner::Experience << 0 << "9999999.4" << ok << qint64(9999999);
    // The same digits pass as experience, where they round to 9999999 first. Here the unrounded
    // 9999999.4 is compared and lies above 9,999,999.
    QTest::newRow("money 9999999.4") << Owner::Money << 0 << "9999999.4" << kMoney << qint64(0);
    // Half to even gives 10000000, one above the limit.
    QTest::newRow("experience 9999999.5 rounds up") << Owner::Experience << 0 << "9999999.5" << kExp << qint64(0);
    // The even neighbour of 9999998.5 is 9999998, so this half goes down while the one above goes
    // up.
    QTest::newRow("experience 9999998.5 rounds down") << Owner::Experience << 0 << "9999998.5" << ok << qint64(9999998);
    QTest::newRow("quantity 99.4") << Owner::Quantity << 0 << "99.4" << kQty << qint64(0);

    // Values are stored rounded half to even.
    QTest::newRow("stat 12.5") << Owner::Stat << 1 << "12.5" << ok << qint64(12);
    QTest::newRow("stat 13.5") << Owner::Stat << 1 << "13.5" << ok << qint64(14);
    QTest::newRow("grouped with blanks") << Owner::Money << 0 << " 1,234,567 " << ok << qint64(1234567);

    // Lower bounds.
    QTest::newRow("money -1") << Owner::Money << 0 << "-1" << ok << qint64(-1);
    // The lowest signed 32-bit number. 2147483648 without its sign does not fit a 32-bit int,
    // hence the LL suffix.
    QTest::newRow("money lowest") << Owner::Money << 0 << "-2147483648" << ok << qint64(-2147483648LL);
    QTest::newRow("money below lowest") << Owner::Money << 0 << "-2147483649"
                                        << "Please set Money to -2,147,483,648 or above" << qint64(0);
    // The outer QString keeps the value's type equal to the column's even where + yields a string
    // builder expression.
    QTest::newRow("money far below") << Owner::Money << 0 << QString(QStringLiteral("-") + huge)
                                     << "Please set Money to -2,147,483,648 or above" << qint64(0);
    QTest::newRow("experience -1") << Owner::Experience << 0 << "-1" << "Please set EXP to 0 or above" << qint64(0);
    // Lower bounds are judged on the rounded number, also for boxes whose upper bound is judged on
    // the number as typed: -0.4 and -0.5 become 0 and pass, -0.6 becomes -1 and is refused.
    QTest::newRow("hp -0.4 rounds to 0") << Owner::HitPoints << 2 << "-0.4" << ok << qint64(0);
    QTest::newRow("hp -0.5 rounds to 0") << Owner::HitPoints << 2 << "-0.5" << ok << qint64(0);
    QTest::newRow("hp -0.6 rounds to -1") << Owner::HitPoints << 2 << "-0.6" << "Please set Player 2 Hit Points to 0 or above" << qint64(0);
    QTest::newRow("quantity -3") << Owner::Quantity << 1 << "-3" << "Please set Item 2 Quantity to 0 or above" << qint64(0);
    QTest::newRow("attack 20") << Owner::Stat << 5 << "20" << ok << qint64(20);
    // Attack starts at 20, not 0. Index 5 is Player 2's, the only Attack among the stat boxes.
    QTest::newRow("attack 19") << Owner::Stat << 5 << "19" << "Please set Player 2 Attack to 20 or above" << qint64(0);
    QTest::newRow("attack 19.5 rounds to 20") << Owner::Stat << 5 << "19.5" << ok << qint64(20);
    QTest::newRow("attack 19.4 rounds to 19") << Owner::Stat << 5 << "19.4" << "Please set Player 2 Attack to 20 or above" << qint64(0);

    // Beyond 64 bits.
    QTest::newRow("money 10^300") << Owner::Money << 0 << huge << kMoney << qint64(0);
    QTest::newRow("experience 10^300") << Owner::Experience << 0 << huge << kExp << qint64(0);

    // Not numbers.
    QTest::newRow("empty money") << Owner::Money << 0 << "" << "Please enter a number for Money" << qint64(0);
    QTest::newRow("letters in a stat") << Owner::Stat << 7 << "abc" << "Please enter a number for Player 2 Speed" << qint64(0);
    // As a number, 1e5 would be 100000 and within range, so the refusal shows that the exponent
    // form itself is not taken.
    QTest::newRow("exponent as experience") << Owner::Experience << 0 << "1e5" << "Please enter a number for EXP" << qint64(0);
    // Dropping the comma blindly would give 100 and the sentence about the limit of 99; the
    // expected one shows that the grouping is checked first.
    QTest::newRow("bad grouping in mp") << Owner::MagicPoints << 4 << "1,00" << "Please enter a number for Player 2 Black Magic Points" << qint64(0);
}

void TestEntryChecks::checksEntry()
{
    QFETCH(Owner, owner);
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    QFETCH(qint64, value);

    // The refusal is compared first, so a wrong sentence is reported with both texts before
    // accepted() is looked at.
    const EntryCheck check = checkEntry(fieldOf(owner, index), text);
    QCOMPARE(check.refusal, refusal);
    QVERIFY2(check.accepted() == refusal.isEmpty(), "accepted() disagrees with the refusal");
    if (check.accepted())
        QCOMPARE(check.value, value);
}

void TestEntryChecks::namesEveryBox_data()
{
    QTest::addColumn<Owner>("owner");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::newRow("money") << Owner::Money << 0 << "Money";
    QTest::newRow("experience") << Owner::Experience << 0 << "EXP";

    // Array positions are the box indexes: current then maximum, Player 1 before Player 2.
    const char *hp[] = {"Player 1 Hit Points", "Player 1 Max Hit Points", "Player 2 Hit Points", "Player 2 Max Hit Points"};
    for (int i = 0; i < 4; ++i)
        QTest::addRow("hp %d", i) << Owner::HitPoints << i << QString::fromLatin1(hp[i]);

    const char *mp[] = {"Player 1 White Magic Points", "Player 1 Black Magic Points", "Player 1 Wizard Magic Points",
                        "Player 2 White Magic Points", "Player 2 Black Magic Points", "Player 2 Wizard Magic Points"};
    for (int i = 0; i < 6; ++i)
        QTest::addRow("mp %d", i) << Owner::MagicPoints << i << QString::fromLatin1(mp[i]);

    // Player 1 has no Attack box, so indexes 0 to 4 are Player 1's and 5 to 10 Player 2's. The
    // loop's 11 must follow the length of this array.
    const char *stats[] = {"Player 1 Defense", "Player 1 Speed",   "Player 1 Magic",   "Player 1 Accuracy",
                           "Player 1 Evade",   "Player 2 Attack",  "Player 2 Defense", "Player 2 Speed",
                           "Player 2 Magic",   "Player 2 Accuracy", "Player 2 Evade"};
    for (int i = 0; i < 11; ++i)
        QTest::addRow("stat %d", i) << Owner::Stat << i << QString::fromLatin1(stats[i]);

    for (int i = 0; i < 4; ++i)
        QTest::addRow("quantity %d", i) << Owner::Quantity << i << QStringLiteral("Item %1 Quantity").arg(i + 1);

    // The lists are named for the messages that ask the user to pick from them.
    QTest::newRow("weapon 0") << Owner::Weapon << 0 << "Player 1 Weapon";
    QTest::newRow("weapon 1") << Owner::Weapon << 1 << "Player 2 Weapon";
    for (int i = 0; i < 4; ++i)
        QTest::addRow("item %d", i) << Owner::Item << i << QStringLiteral("Item %1").arg(i + 1);
}

void TestEntryChecks::namesEveryBox()
{
    QFETCH(Owner, owner);
    QFETCH(int, index);
    QFETCH(QString, name);
    QCOMPARE(boxName(fieldOf(owner, index)), name);
}

void TestEntryChecks::checksListText_data()
{
    QTest::addColumn<Owner>("owner");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("entry");  // -1: none
    QTest::addColumn<QString>("refusal");

    const QString ok;
    // The rows use weapon index 1 and item index 3, so a refusal naming the first list would fail.
    const QString weapon2 = QStringLiteral("Please choose Player 2 Weapon from the list");
    const QString item4 = QStringLiteral("Please choose Item 4 from the list");

    QTest::newRow("first weapon") << Owner::Weapon << 1 << "Steel Sword" << 0 << ok;
    QTest::newRow("last weapon") << Owner::Weapon << 1 << "Ninja Star" << 14 << ok;
    // Case is ignored and blanks or tabs around the text are dropped, but the rest must equal a
    // whole entry: a doubled inner blank or only the first word finds nothing.
    QTest::newRow("weapon in capitals") << Owner::Weapon << 1 << "BATTLE AXE" << 4 << ok;
    QTest::newRow("weapon in blanks") << Owner::Weapon << 1 << "\t axe  " << 3 << ok;
    QTest::newRow("weapon, inner blank doubled") << Owner::Weapon << 1 << "Battle  Axe" << -1 << weapon2;
    QTest::newRow("part of a weapon") << Owner::Weapon << 1 << "Battle" << -1 << weapon2;
    QTest::newRow("item name in a weapon list") << Owner::Weapon << 1 << "Cure" << -1 << weapon2;
    // Empty or blank text is not refused, yet it gives no position either. An empty refusal alone
    // therefore does not mean that an entry was chosen.
    QTest::newRow("empty weapon") << Owner::Weapon << 1 << "" << -1 << ok;
    QTest::newRow("blank weapon") << Owner::Weapon << 1 << "  " << -1 << ok;
    QTest::newRow("first item") << Owner::Item << 3 << "Cure" << 0 << ok;
    QTest::newRow("last item") << Owner::Item << 3 << "Refresher" << 3 << ok;
    QTest::newRow("item with trailing blank") << Owner::Item << 3 << "Heal " << 1 << ok;
    QTest::newRow("item in lower case") << Owner::Item << 3 << "heal" << 1 << ok;
    QTest::newRow("weapon name in an item list") << Owner::Item << 3 << "Axe" << -1 << item4;
    QTest::newRow("unknown item") << Owner::Item << 3 << "Potion" << -1 << item4;
    QTest::newRow("empty item") << Owner::Item << 3 << "" << -1 << ok;
}

void TestEntryChecks::checksListText()
{
    QFETCH(Owner, owner);
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(int, entry);
    QFETCH(QString, refusal);

    const ListCheck check = checkListText(fieldOf(owner, index), text);
    QCOMPARE(check.refusal, refusal);
    // The position is optional; -1 stands for its absence and cannot be mistaken for an entry,
    // since positions count from 0.
    QCOMPARE(check.index.value_or(-1), entry);
}

// A row added without a display name would show its internal row name in
// messages; one copied without renaming would make two boxes indistinct.
void TestEntryChecks::everyBoxAndListHasItsOwnName()
{
    QSet<QString> names;
    for (const Field &f : kFields) {
        // Fields without an input have no box to name, so a missing name is allowed there.
        if (f.input == Input::None)
            continue;
        // Catches both a null pointer and an empty string, before boxName is asked for the name to
        // compare.
        QVERIFY2(f.boxName && *f.boxName, qPrintable(QStringLiteral("%1 has no display name").arg(f.name)));
        QVERIFY2(!names.contains(boxName(f)), qPrintable(QStringLiteral("%1 repeats the name %2").arg(f.name, boxName(f))));
        names.insert(boxName(f));
    }
}

// A box of a group without a sentence of its own.
void TestEntryChecks::rowWithoutWordingStillRefuses()
{
    // Built here rather than taken from kFields, with a limit of 1000 and a display name of its
    // own, so the expected sentence has to be put together from these two.
    const Field spare{"spare", 0, 2, Encoding::U16, Input::Number, Owner::OwnedArmor, 0, 0, 1000, "Spare Points"};
    QCOMPARE(checkEntry(spare, QStringLiteral("1000")).refusal, QString());
    // Rounded half to even, 1000.5 would be 1000 and pass; it is refused because the upper bound
    // is compared with the unrounded number.
    QCOMPARE(checkEntry(spare, QStringLiteral("1000.5")).refusal, QStringLiteral("Please set Spare Points to 1,000 or below"));
}

// Supplies a main() with a QCoreApplication and no GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestEntryChecks)
#include "test_entry_checks.moc"
