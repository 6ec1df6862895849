/*
 * Checks how typed text becomes a number and how that number is rounded to a whole one. readNumber
 * gives an empty optional for text it refuses, and roundHalfEven takes and returns a double. Both
 * could be swayed by settings that belong to the whole process, the default locale and the
 * floating-point rounding mode, so two tests change these on purpose, and init and cleanup put
 * them back around each run.
 */
#include "fields/entry_checks.h"

#include <QLocale>
#include <QString>
#include <QtTest>

#include <cfenv>
#include <cmath>

using namespace fields;

class TestNumberEntry : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void acceptsNumbers_data();
    void acceptsNumbers();
    void refusesOtherText_data();
    void refusesOtherText();
    void ignoresTheLocale();

    void roundsHalfToEven_data();
    void roundsHalfToEven();
    void roundsHalfToEvenUnderAnotherRoundingMode();
};

// Runs before each data row as well as each plain test, so no case inherits a setting from the one
// before.
void TestNumberEntry::init()
{
    QLocale::setDefault(QLocale::c());
    std::fesetround(FE_TONEAREST);
}

// This runs even when a failed check leaves a test early, so the tests that change a setting need
// not restore it themselves.
void TestNumberEntry::cleanup()
{
    QLocale::setDefault(QLocale::c());
    std::fesetround(FE_TONEAREST);
}

void TestNumberEntry::acceptsNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << "5000" << 5000.0;
    QTest::newRow("zero") << "0" << 0.0;
    QTest::newRow("leading zeros") << "007" << 7.0;
    QTest::newRow("grouped") << "9,999,999" << 9999999.0;
    // The first group may have one to three digits; each later one needs exactly three.
    QTest::newRow("short first group") << "1,000" << 1000.0;
    QTest::newRow("grouped with fraction") << "1,234.5" << 1234.5;
    QTest::newRow("blanks around") << " 12 " << 12.0;
    QTest::newRow("tabs around") << "\t12\t" << 12.0;
    QTest::newRow("plus") << "+5" << 5.0;
    QTest::newRow("minus") << "-1" << -1.0;
    QTest::newRow("minus grouped") << "-2,147,483,648" << -2147483648.0;
    QTest::newRow("fraction") << "12.5" << 12.5;
    // Digits may be missing before the dot but not after it: "5." is among the refused texts.
    QTest::newRow("fraction only") << ".5" << 0.5;
    QTest::newRow("negative fraction only") << "-.5" << -0.5;
    // This is 2^53 + 1, which lies halfway between two doubles; the tie goes to the even one,
    // 2^53.
    QTest::newRow("long digits beyond double precision") << "9007199254740993" << 9007199254740992.0;
    QTest::newRow("300 digits") << QString(QStringLiteral("1") + QString(300, u'0')) << 1e300;
    // A number too small for a double becomes 0 and is accepted, whereas one too large is refused.
    QTest::newRow("tiny beyond a double") << QString(QStringLiteral("0.") + QString(10000, u'0') + u'1') << 0.0;
}

void TestNumberEntry::acceptsNumbers()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    const std::optional<double> read = readNumber(text);
    // An empty optional must be caught before it is dereferenced below. The text is cut to 40
    // characters because some rows are thousands long.
    QVERIFY2(read.has_value(), qPrintable(QStringLiteral("\"%1\" was refused").arg(text.left(40))));
    QCOMPARE(*read, value);
}

void TestNumberEntry::refusesOtherText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "  \t ";
    QTest::newRow("letters") << "abc";
    QTest::newRow("trailing letter") << "12a";
    // Common conversion functions accept exponents, "inf" and "nan"; here they have to be refused.
    QTest::newRow("exponent") << "1e5";
    QTest::newRow("hex") << "0x10";
    QTest::newRow("inf") << "inf";
    QTest::newRow("nan") << "nan";
    QTest::newRow("inner blank") << "1 000";
    QTest::newRow("blank after sign") << "- 1";
    QTest::newRow("short last group") << "1,23";
    QTest::newRow("long last group") << "12,3456";
    QTest::newRow("long first group") << "1234,567";
    QTest::newRow("short middle group") << "1,23,456";
    QTest::newRow("long middle group") << "1,2345,678";
    QTest::newRow("leading comma") << ",123";
    QTest::newRow("double comma") << "1,,234";
    QTest::newRow("trailing comma") << "1,234,";
    QTest::newRow("comma in fraction") << "1.234,567";
    QTest::newRow("dot without digits after") << "5.";
    QTest::newRow("dot alone") << ".";
    QTest::newRow("two dots") << "1.2.3";
    QTest::newRow("sign alone") << "-";
    QTest::newRow("two signs") << "+-5";
    QTest::newRow("sign after") << "5-";
    QTest::newRow("unicode minus") << QString(QChar(0x2212)) + u'5';
    QTest::newRow("arabic-indic digit") << QString(QChar(0x0665));
    // Blanks and tabs around a number are ignored, but a line break is not.
    QTest::newRow("newline around") << "12\n";
    QTest::newRow("10,000 digits overflow") << QString(QStringLiteral("1") + QString(9999, u'0'));
    QTest::newRow("negative overflow") << QString(QStringLiteral("-9") + QString(400, u'9') + QStringLiteral(".5"));
}

void TestNumberEntry::refusesOtherText()
{
    QFETCH(QString, text);
    const std::optional<double> read = readNumber(text);
    QVERIFY2(!read.has_value(), qPrintable(QStringLiteral("\"%1\" was read as %2").arg(text.left(40)).arg(read.value_or(0))));
}

void TestNumberEntry::ignoresTheLocale()
{
    // A German user's default locale swaps the roles of dot and comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The fallback of -1 makes a refusal show up as a failed comparison.
    QCOMPARE(readNumber(QStringLiteral("12.5")).value_or(-1), 12.5);
    QCOMPARE(readNumber(QStringLiteral("1,000")).value_or(-1), 1000.0);
    // Refused because the comma is still a group separator and only one digit follows it.
    QVERIFY2(!readNumber(QStringLiteral("12,5")), "\"12,5\" read as a decimal comma");
}

void TestNumberEntry::roundsHalfToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    QTest::newRow("12.5") << 12.5 << 12.0;
    QTest::newRow("13.5") << 13.5 << 14.0;
    QTest::newRow("0.5") << 0.5 << 0.0;
    // Rounding must keep the minus sign on zero.
    QTest::newRow("-0.5 keeps its sign") << -0.5 << -0.0;
    QTest::newRow("-1.5") << -1.5 << -2.0;
    QTest::newRow("-2.5") << -2.5 << -2.0;
    // The largest double below 0.5: adding 0.5 and rounding down would give 1, as the sum itself
    // rounds up to 1.
    QTest::newRow("below a half") << 0.49999999999999994 << 0.0;
    QTest::newRow("above a half") << 2.5000000000000004 << 3.0;
    QTest::newRow("9999998.5") << 9999998.5 << 9999998.0;
    QTest::newRow("9999999.5") << 9999999.5 << 10000000.0;
    QTest::newRow("huge") << 1e300 << 1e300;
}

void TestNumberEntry::roundsHalfToEven()
{
    QFETCH(double, value);
    QFETCH(double, rounded);
    const double result = roundHalfEven(value);
    QCOMPARE(result, rounded);
    // 0.0 and -0.0 compare equal, so the comparison above cannot tell them apart.
    QVERIFY2(std::signbit(result) == std::signbit(rounded), "the sign of zero was lost");
}

void TestNumberEntry::roundsHalfToEvenUnderAnotherRoundingMode()
{
    // In this mode a plain nearbyint would turn both 12.5 and 12.2 into 13.
    std::fesetround(FE_UPWARD);
    QCOMPARE(roundHalfEven(12.5), 12.0);
    QCOMPARE(roundHalfEven(12.2), 12.0);
    QVERIFY2(std::fegetround() == FE_UPWARD, "the caller's rounding mode was not restored");
}

QTEST_GUILESS_MAIN(TestNumberEntry)
#include "test_number_entry.moc"
