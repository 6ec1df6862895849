/*
 * Pins down the field table and the functions that turn stored bytes into shown numbers, and list
 * entries into codes and back. The first tests walk the constant tables and check layout, lookup
 * keys, code order and flag bits; the later ones push single values through the conversions and
 * list lookups. The value tests reach their field through fieldOf(owner, index), so they mean
 * little unless tableIsConsistent passes, which proves that this lookup returns the right entry.
 * The tests share no changing state and can run in any order.
 */
#include "fields/field_map.h"
#include "fields/field_codec.h"

#include <QSet>
#include <QString>
#include <QtTest>

#include <map>

using namespace fields;

// The test rows carry an Owner as a column, and QTest keeps columns in QVariant, which has to know
// the type. The macro must stand at global scope, hence the qualified name.
Q_DECLARE_METATYPE(fields::Owner)

class TestFieldMap : public QObject {
    Q_OBJECT

private slots:
    void tableIsConsistent();
    // QTest pairs slots by name: the one ending in _data fills the rows, then its partner runs
    // once for each row. Renaming one without the other breaks the pair.
    void ownerIndicesAreDense_data();
    void ownerIndicesAreDense();
    void playerTwoFollowsPlayerOneBy128();
    void namedTablesAreInCodeOrder();
    void flagBoxesOwnDistinctBits();

    void encodesBothWays_data();
    void encodesBothWays();
    void storesOnlyLowBytes_data();
    void storesOnlyLowBytes();

    void listIndexOfCode_data();
    void listIndexOfCode();
    void codeOfListText_data();
    void codeOfListText();
};

void TestFieldMap::tableIsConsistent()
{
    // The counts in ownerIndicesAreDense_data add up to the same 44, so a new field means changing
    // both places.
    QCOMPARE(kFields.size(), std::size_t(44));
    // This is where the fields end in a ZSNES file: they start at byte 6807 and span 574 bytes,
    // and 6807 + 574 = 7381.
    QCOMPARE(kMinimumFileSize, 7381);
    // The fields span $7E0E84..$7E10C1 of WRAM, which a ZSNES state keeps from byte 3091 on.
    QCOMPARE(kRunStart, 0x0E84);
    // The last byte is inclusive, hence the -1: 0x0E84 is 3716, and 3716 + 574 - 1 = 4289, which
    // is 0x10C1.
    QCOMPARE(kRunStart + kRunLength - 1, 0x10C1);
    QCOMPARE(kRunLength, 574);
    // Money is the first field of the run, so its place in the file is 3091 + 3716 = 6807.
    QCOMPARE(zsnesOffset(fieldOf(Owner::Money, 0)), 6807);

    QSet<QPair<int, int>> seen;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const Field &f = kFields[i];
        if (i > 0) {
            const Field &prev = kFields[i - 1];
            // Comparing neighbours is enough to rule out overlaps in the whole table, because the
            // offsets must also rise. Gaps are allowed: after a four-byte field at offset 100 the
            // next may start at 104 or later, but not at 103.
            QVERIFY2(f.offset >= prev.offset + prev.width,
                     qPrintable(QStringLiteral("%1 at %2 overlaps or precedes %3").arg(f.name).arg(f.offset).arg(prev.name)));
        }
        // One byte is the default for encodings not named below, codes and flags among them. A new
        // encoding that is wider needs a branch of its own here.
        int expectedWidth = 1;
        if (f.encoding == Encoding::U16)
            expectedWidth = 2;
        else if (f.encoding == Encoding::U24)
            expectedWidth = 3;
        else if (f.encoding == Encoding::S32)
            expectedWidth = 4;
        QVERIFY2(f.width == expectedWidth, qPrintable(QStringLiteral("%1 has width %2 for its encoding").arg(f.name).arg(f.width)));
        // A code is chosen from its list, flags are set by check boxes, every other field is typed.
        QVERIFY2((f.encoding == Encoding::Code) == (f.input == Input::Choice)
                     && (f.encoding == Encoding::Flags) == (f.input == Input::None),
                 qPrintable(QStringLiteral("%1: what the user enters does not fit its encoding").arg(f.name)));

        const QPair<int, int> key(int(f.owner), f.index);
        // Owner and index together are the key that fieldOf looks up, so a repeated pair would
        // leave one of the two fields unreachable.
        QVERIFY2(!seen.contains(key), qPrintable(QStringLiteral("%1 repeats an owner and index").arg(f.name)));
        seen.insert(key);
        // Addresses are compared, not contents: fieldOf has to return a reference into kFields
        // itself, and two entries that merely look alike do not pass.
        QVERIFY2(&fieldOf(f.owner, f.index) == &f, qPrintable(QStringLiteral("fieldOf does not find %1").arg(f.name)));
        QVERIFY2(f.min <= f.max, qPrintable(QStringLiteral("%1 has an empty range").arg(f.name)));
    }
}

void TestFieldMap::ownerIndicesAreDense_data()
{
    QTest::addColumn<Owner>("owner");
    QTest::addColumn<int>("count");
    QTest::newRow("money") << Owner::Money << 1;
    QTest::newRow("experience") << Owner::Experience << 1;
    QTest::newRow("hit points") << Owner::HitPoints << 4;
    QTest::newRow("magic points") << Owner::MagicPoints << 6;
    QTest::newRow("stats") << Owner::Stat << 11;
    QTest::newRow("quantities") << Owner::Quantity << 4;
    QTest::newRow("weapon codes") << Owner::Weapon << 2;
    QTest::newRow("item codes") << Owner::Item << 4;
    QTest::newRow("special items") << Owner::SpecialItems << 2;
    QTest::newRow("spells") << Owner::Spells << 4;
    QTest::newRow("owned weapons") << Owner::OwnedWeapons << 2;
    QTest::newRow("owned armor") << Owner::OwnedArmor << 3;
}

void TestFieldMap::ownerIndicesAreDense()
{
    QFETCH(Owner, owner);
    QFETCH(int, count);
    QSet<int> indices;
    // A set drops repeats, so its size counts distinct indices; a repeated index is caught by
    // tableIsConsistent instead.
    for (const Field &f : kFields) {
        if (f.owner == owner)
            indices.insert(f.index);
    }
    QVERIFY2(indices.size() == count, qPrintable(QStringLiteral("%1 fields, expected %2").arg(indices.size()).arg(count)));
    // With the size already known to equal count, finding 0 to count - 1 leaves no room for other
    // indices. The set {0, 1, 2, 4} has the right size for four spell bytes but fails at 3.
    for (int i = 0; i < count; ++i)
        QVERIFY2(indices.contains(i), qPrintable(QStringLiteral("index %1 missing").arg(i)));
}

void TestFieldMap::playerTwoFollowsPlayerOneBy128()
{
    // Fields named "p1 ..." and "p2 ..." are the same thing for the two players.
    std::map<QString, int> p1;
    // Player one's offsets are collected in a pass of their own, so the comparison below does not
    // depend on which player comes first in the table. mid(3) cuts off the three characters "p1 ",
    // leaving a key both players share.
    for (const Field &f : kFields) {
        const QString name = QString::fromLatin1(f.name);
        if (name.startsWith(QLatin1String("p1 ")))
            p1[name.mid(3)] = f.offset;
    }
    int pairs = 0;
    for (const Field &f : kFields) {
        const QString name = QString::fromLatin1(f.name);
        if (!name.startsWith(QLatin1String("p2 ")))
            continue;
        const auto match = p1.find(name.mid(3));
        // A field that only player two has is passed over, not failed.
        if (match == p1.end())
            continue;
        // Counting the pairs keeps the test from passing with nothing compared, as it would if the
        // names were changed and no longer matched.
        ++pairs;
        QVERIFY2(f.offset == match->second + 128,
                 qPrintable(QStringLiteral("%1 at %2, player 1's at %3").arg(name).arg(f.offset).arg(match->second)));
    }
    // hit points, max, three magic points, defense, speed, magic, weapon, two spell bytes, accuracy, evade
    QVERIFY2(pairs == 13, qPrintable(QStringLiteral("%1 player pairs found, expected 13").arg(pairs)));
}

void TestFieldMap::namedTablesAreInCodeOrder()
{
    // Because codes run without gaps from 32, a weapon's position is its code minus 32: code 35
    // stands at position 3, as listIndexOfCode_data expects. Items do the same from 16.
    for (std::size_t i = 0; i < kWeapons.size(); ++i)
        QVERIFY2(kWeapons[i].code == 32 + i, qPrintable(QStringLiteral("weapon %1 out of order").arg(kWeapons[i].name)));
    for (std::size_t i = 0; i < kItems.size(); ++i)
        QVERIFY2(kItems[i].code == 16 + i, qPrintable(QStringLiteral("item %1 out of order").arg(kItems[i].name)));
}

void TestFieldMap::flagBoxesOwnDistinctBits()
{
    quint8 first = 0;
    quint8 second = 0;
    for (const FlagBox &box : kSpellBoxes) {
        quint8 &byte = box.byte == 0 ? first : second;
        // The check must come before the OR below, which would hide a bit claimed twice.
        QVERIFY2((byte & box.bit) == 0, qPrintable(QStringLiteral("spell %1 shares a bit").arg(box.caption)));
        byte |= box.bit;
    }
    // The boxes together cover all eight bits of the first byte and the upper four of the second;
    // the lower four of the second have no box.
    QCOMPARE(first, quint8(0xFF));
    QCOMPARE(second, quint8(0xF0));

    // Here the position in the array is the bit number, so reordering the boxes fails: box 3 must
    // own 1 << 3, which is 8.
    for (int i = 0; i < 8; ++i) {
        QVERIFY2(kSpecialItemBoxes0[i].byte == 0 && kSpecialItemBoxes0[i].bit == (1 << i),
                 qPrintable(QStringLiteral("%1 is not bit %2 of the first byte").arg(kSpecialItemBoxes0[i].caption).arg(i)));
        QVERIFY2(kSpecialItemBoxes1[i].byte == 1 && kSpecialItemBoxes1[i].bit == (1 << i),
                 qPrintable(QStringLiteral("%1 is not bit %2 of the second byte").arg(kSpecialItemBoxes1[i].caption).arg(i)));
    }
}

void TestFieldMap::encodesBothWays_data()
{
    QTest::addColumn<Owner>("owner");
    QTest::addColumn<int>("index");
    QTest::addColumn<quint32>("stored");
    QTest::addColumn<qint64>("shown");
    // Money is signed and stored in two's complement, so four bytes of 0xFF mean -1.
    QTest::newRow("money -1") << Owner::Money << 0 << 0xFFFFFFFFu << qint64(-1);
    QTest::newRow("money lowest") << Owner::Money << 0 << 0x80000000u << qint64(-2147483648LL);
    QTest::newRow("money highest") << Owner::Money << 0 << 0x7FFFFFFFu << qint64(2147483647);
    QTest::newRow("money 9,999,999") << Owner::Money << 0 << 0x0098967Fu << qint64(9999999);
    QTest::newRow("hp 65535") << Owner::HitPoints << 0 << 0xFFFFu << qint64(65535);
    // Hit points are unsigned: 0x8000 has its top bit set and must still show as 32768, not
    // -32768.
    QTest::newRow("hp 32768") << Owner::HitPoints << 2 << 0x8000u << qint64(32768);
    QTest::newRow("hp 258") << Owner::HitPoints << 1 << 0x0102u << qint64(258);
    QTest::newRow("experience 9,999,999") << Owner::Experience << 0 << 0x98967Fu << qint64(9999999);
    QTest::newRow("experience 16,777,215") << Owner::Experience << 0 << 0xFFFFFFu << qint64(16777215);
    QTest::newRow("stat 255") << Owner::Stat << 10 << 0xFFu << qint64(255);
    // Stat 5 is shown 20 higher than it is stored, so its shown range is 20 to 275 and goes past
    // what one byte can hold.
    QTest::newRow("attack stored 0") << Owner::Stat << 5 << 0u << qint64(20);
    QTest::newRow("attack stored 235") << Owner::Stat << 5 << 235u << qint64(255);
    QTest::newRow("attack stored 255") << Owner::Stat << 5 << 255u << qint64(275);
    QTest::newRow("item code 19") << Owner::Item << 3 << 19u << qint64(19);
}

void TestFieldMap::encodesBothWays()
{
    QFETCH(Owner, owner);
    QFETCH(int, index);
    QFETCH(quint32, stored);
    QFETCH(qint64, shown);
    const Field &f = fieldOf(owner, index);
    // The two conversions must undo each other, which works because the rows here hold only values
    // that fit their field.
    QCOMPARE(shownValue(f, stored), shown);
    QCOMPARE(storedValue(f, shown), stored);
}

void TestFieldMap::storesOnlyLowBytes_data()
{
    QTest::addColumn<Owner>("owner");
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("shown");
    QTest::addColumn<quint32>("stored");
    QTest::newRow("attack 20 -> 0") << Owner::Stat << 5 << qint64(20) << 0u;
    // The 20 is taken off first and the low byte kept: 5 - 20 = -15, and -15 + 256 = 241.
    QTest::newRow("attack 5 wraps to 241") << Owner::Stat << 5 << qint64(5) << 241u;
    QTest::newRow("attack 0 wraps to 236") << Owner::Stat << 5 << qint64(0) << 236u;
    QTest::newRow("attack 276 wraps to 0") << Owner::Stat << 5 << qint64(276) << 0u;
    QTest::newRow("attack -236 wraps to 0") << Owner::Stat << 5 << qint64(-236) << 0u;
    QTest::newRow("stat 256 keeps the low byte") << Owner::Stat << 0 << qint64(256) << 0u;
    // One more than 65536 is used, so that the part kept is 1 and can be told from a field that
    // was merely cleared.
    QTest::newRow("hp 65536 keeps the low bytes") << Owner::HitPoints << 3 << qint64(65537) << 1u;
    QTest::newRow("experience 2^24 keeps three bytes") << Owner::Experience << 0 << qint64(16777217) << 1u;
    QTest::newRow("money 2^32 keeps four bytes") << Owner::Money << 0 << qint64(4294967298LL) << 2u;
    // One below the lowest signed value wraps to the highest: -2147483649 + 4294967296 =
    // 2147483647, or 0x7FFFFFFF.
    QTest::newRow("money -2147483649 wraps") << Owner::Money << 0 << qint64(-2147483649LL) << 0x7FFFFFFFu;
}

void TestFieldMap::storesOnlyLowBytes()
{
    QFETCH(Owner, owner);
    QFETCH(int, index);
    QFETCH(qint64, shown);
    QFETCH(quint32, stored);
    QCOMPARE(storedValue(fieldOf(owner, index), shown), stored);
}

void TestFieldMap::listIndexOfCode_data()
{
    QTest::addColumn<bool>("weapon");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<int>("index");  // -1: no entry
    QTest::newRow("weapon 31") << true << 31u << -1;
    QTest::newRow("weapon 32") << true << 32u << 0;
    QTest::newRow("weapon 35") << true << 35u << 3;
    QTest::newRow("weapon 46") << true << 46u << 14;
    QTest::newRow("weapon 47") << true << 47u << -1;
    QTest::newRow("weapon 0") << true << 0u << -1;
    // 288 cut to one byte would be 32, a valid weapon. The code has to be compared whole.
    QTest::newRow("weapon 32 + 256") << true << 288u << -1;
    QTest::newRow("item 15") << false << 15u << -1;
    QTest::newRow("item 16") << false << 16u << 0;
    QTest::newRow("item 19") << false << 19u << 3;
    QTest::newRow("item 20") << false << 20u << -1;
    // Each list knows its own codes only, although 32 is valid for weapons.
    QTest::newRow("item 32 (a weapon)") << false << 32u << -1;
}

void TestFieldMap::listIndexOfCode()
{
    QFETCH(bool, weapon);
    QFETCH(quint32, code);
    QFETCH(int, index);
    const std::optional<int> found = weapon ? weaponListIndex(code) : itemListIndex(code);
    // No position is negative, so -1 can stand for "not found" without clashing with a real
    // result.
    QCOMPARE(found.value_or(-1), index);
}

void TestFieldMap::codeOfListText_data()
{
    QTest::addColumn<bool>("weapon");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");  // -1: no code
    QTest::newRow("Steel Sword") << true << "Steel Sword" << 32;
    QTest::newRow("Axe") << true << "Axe" << 35;
    QTest::newRow("Ninja Star") << true << "Ninja Star" << 46;
    // Text has to match a name exactly; case, blanks at either end and partial names all count as
    // no match.
    QTest::newRow("lower case") << true << "axe" << -1;
    QTest::newRow("trailing space") << true << "Axe " << -1;
    QTest::newRow("leading space") << true << " Axe" << -1;
    QTest::newRow("part of a name") << true << "Battle" << -1;
    QTest::newRow("empty weapon") << true << "" << -1;
    QTest::newRow("item name as weapon") << true << "Cure" << -1;
    QTest::newRow("Cure") << false << "Cure" << 16;
    QTest::newRow("Refresher") << false << "Refresher" << 19;
    QTest::newRow("upper case item") << false << "HEAL" << -1;
    QTest::newRow("item with trailing blank") << false << "Heal " << -1;
    QTest::newRow("item in lower case") << false << "heal" << -1;
    QTest::newRow("empty item") << false << "" << -1;
}

void TestFieldMap::codeOfListText()
{
    QFETCH(bool, weapon);
    QFETCH(QString, text);
    QFETCH(int, code);
    const std::optional<quint8> found = weapon ? weaponCodeOf(text) : itemCodeOf(text);
    // The code is widened to int before -1 comes in, since -1 squeezed into a quint8 would turn
    // into 255.
    QCOMPARE(found ? int(*found) : -1, code);
}

QTEST_GUILESS_MAIN(TestFieldMap)
#include "test_field_map.moc"
