// Arbitrary text typed into every box of the window: the reader of numbers and
// the entry checks must agree with each other and with plain arithmetic.

#include "fuzz/fuzz_check.h"
#include "fields/entry_checks.h"
#include "fields/field_codec.h"
#include "fields/field_map.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

using namespace fields;

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

bool onlyNumberCharacters(const QString &text)
{
    for (QChar c : text) {
        const bool allowed = isBlank(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u',' || c == u'.';
        if (!allowed)
            return false;
    }
    return true;
}

// The C library's correctly rounded reading of the same decimal, once the
// blanks and grouping commas are gone. The fuzz targets never set a locale.
double libcValue(const QString &text)
{
    QByteArray plain;
    for (QChar c : text) {
        if (!isBlank(c) && c != u',')
            plain.append(char(c.unicode()));
    }
    return std::strtod(plain.constData(), nullptr);
}

// Nearest integer, a half to the even neighbour, by plain arithmetic.
double nearestEven(double x)
{
    const double below = std::floor(x);
    const double rest = x - below;  // exact for every double
    if (rest < 0.5)
        return below;
    if (rest > 0.5)
        return below + 1;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

bool sameNumber(std::optional<double> a, std::optional<double> b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b && std::signbit(*a) == std::signbit(*b);
}

void checkReading(const QString &text, std::optional<double> number)
{
    FUZZ_CHECK(sameNumber(readNumber(QStringLiteral(" \t") + text + QStringLiteral("\t ")), number),
               "blanks around a text change its reading");
    if (!number)
        return;

    FUZZ_CHECK(std::isfinite(*number), "readNumber returned a value that is not finite");
    FUZZ_CHECK(onlyNumberCharacters(text), "readNumber accepted a character that is no part of a number");

    // Below the normal range the reader may flush to zero where libc keeps a subnormal.
    const double expected = libcValue(text);
    FUZZ_CHECK(*number == expected || (std::fabs(*number) < DBL_MIN && std::fabs(expected) < DBL_MIN),
               "readNumber disagrees with the decimal value of the text");

    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(u'-') && !trimmed.startsWith(u'+')) {
        const std::optional<double> negated = readNumber(QStringLiteral("-") + trimmed);
        FUZZ_CHECK(negated && *negated == -*number, "a minus sign does not negate the value");
    }
}

void checkBox(const Field &field, const QString &text, std::optional<double> number)
{
    const EntryCheck check = checkEntry(field, text);
    if (!number) {
        FUZZ_CHECK(!check.accepted(), "checkEntry accepted a text that is no number");
        return;
    }

    const double rounded = nearestEven(*number);
    // A number that no load shows is made whole before its check; every other box is checked as typed.
    const double checked = field.input == Input::UnshownNumber ? rounded : *number;
    const bool inRange = checked <= double(field.max) && rounded >= double(field.min);
    FUZZ_CHECK(check.accepted() == inRange, "checkEntry's verdict does not follow the field's range");
    if (!check.accepted())
        return;

    FUZZ_CHECK(field.min <= check.value && check.value <= field.max, "an accepted value lies outside min..max");
    FUZZ_CHECK(double(check.value) == rounded, "an accepted value is not the number rounded half to even");

    const quint32 stored = storedValue(field, check.value);
    FUZZ_CHECK(field.width == 4 || stored < (quint32(1) << (8 * field.width)), "a stored value overflows its field");
    FUZZ_CHECK(shownValue(field, stored) == check.value, "storing an accepted value and showing it changes it");

    // What a load shows, plain or grouped as in the tool tips, reads back the same.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (const QString &shown : {QString::number(check.value), english.toString(check.value)}) {
        const EntryCheck again = checkEntry(field, shown);
        FUZZ_CHECK(again.accepted() && again.value == check.value, "a shown value does not read back the same");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<double> number = readNumber(text);
    checkReading(text, number);
    for (const Field &field : kFields) {
        if (hasBox(field))
            checkBox(field, text, number);
    }
    return 0;
}
