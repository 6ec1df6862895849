#include "fields/entry_checks.h"

#include "fields/refusals.h"

#include "base/grouped.h"

#include <QString>

#include <cfenv>
#include <charconv>
#include <cmath>
#include <string>

namespace fields {

namespace {

// Saving words its refusal of a value above the bound once per group of
// boxes; a group without a sentence of its own is refused in words made from
// the box's name and bound.
const char *overBoundSentence(Owner owner)
{
    switch (owner) {
    case Owner::Money:
        return refusals::kMoneyTooHigh;
    case Owner::Experience:
        return refusals::kExperienceTooHigh;
    case Owner::Quantity:
        return refusals::kQuantityTooHigh;
    case Owner::HitPoints:
        return refusals::kHitPointsTooHigh;
    case Owner::MagicPoints:
        return refusals::kMagicPointsTooHigh;
    case Owner::Stat:
        return refusals::kStatTooHigh;
    default:
        return nullptr;
    }
}

} // namespace

QString boxName(const Field &field)
{
    return QString::fromLatin1(field.boxName ? field.boxName : field.name);
}

QString boxToolTip(const Field &field)
{
    return QStringLiteral("%1 max").arg(base::grouped(field.max));
}

QString notANumberMessage(const Field &field)
{
    return QString::fromLatin1(refusals::kNotANumber).arg(boxName(field));
}

EntryCheck checkEntry(const Field &field, const QString &text)
{
    EntryCheck check;
    Q_ASSERT(hasBox(field));
    if (!hasBox(field))
        return check;

    const std::optional<double> number = readNumber(text);
    if (!number) {
        check.refusal = notANumberMessage(field);
        return check;
    }
    const double rounded = roundHalfEven(*number);

    // A number that no load shows is taken, made whole, before its check (see
    // SaveStateEdit::save), so its check sees the whole number; the other
    // boxes are checked as typed. All comparisons stay in double so that no
    // value overflows an integer before it is known to fit.
    const double checked = field.input == Input::UnshownNumber ? rounded : *number;
    if (checked > double(field.max)) {
        const char *sentence = overBoundSentence(field.owner);
        check.refusal = sentence ? QString::fromLatin1(sentence)
                                 : QString::fromLatin1(refusals::kAbove).arg(boxName(field), base::grouped(field.max));
        return check;
    }
    if (rounded < double(field.min)) {
        check.refusal = QString::fromLatin1(refusals::kBelow).arg(boxName(field), base::grouped(field.min));
        return check;
    }
    check.value = qint64(rounded);
    return check;
}

ListCheck checkListText(const Field &field, const QString &text)
{
    ListCheck check;
    Q_ASSERT(field.input == Input::Choice);
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return check;

    // Case is ignored as the list itself ignores it when it loses the focus,
    // so that the outcome never depends on where the focus was.
    const auto find = [&typed](const auto &table) -> std::optional<int> {
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (typed.compare(QLatin1String(table[i].name), Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return std::nullopt;
    };
    check.index = field.owner == Owner::Weapon ? find(kWeapons) : find(kItems);
    if (!check.index)
        check.refusal = QString::fromLatin1(refusals::kNotInList).arg(boxName(field));
    return check;
}

} // namespace fields

namespace fields {

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }
// ASCII only: QChar::isDigit() would also let in digits of other scripts.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

std::optional<double> readNumber(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;

    // The number rewritten without sign and commas, for from_chars.
    std::string plain;
    plain.reserve(std::size_t(end - begin) + 1);

    qsizetype i = begin;
    bool negative = false;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (negative)
        plain.push_back('-');

    const qsizetype intStart = i;
    bool nonZeroInteger = false;
    qsizetype groupDigits = 0;  // digits since the last comma, or since the start
    bool grouped = false;
    for (; i < end; ++i) {
        const QChar c = text[i];
        if (isDigit(c)) {
            ++groupDigits;
            nonZeroInteger = nonZeroInteger || c != u'0';
            plain.push_back(char(c.unicode()));
        } else if (c == u',') {
            const bool firstGroup = !grouped;
            if (groupDigits == 0 || (firstGroup && groupDigits > 3) || (!firstGroup && groupDigits != 3))
                return std::nullopt;
            grouped = true;
            groupDigits = 0;
        } else {
            break;
        }
    }
    const bool hasInteger = i > intStart;
    if (grouped && groupDigits != 3)
        return std::nullopt;

    bool hasFraction = false;
    if (i < end && text[i] == u'.') {
        ++i;
        plain.push_back('.');
        for (; i < end && isDigit(text[i]); ++i) {
            plain.push_back(char(text[i].unicode()));
            hasFraction = true;
        }
        if (!hasFraction)
            return std::nullopt;
    }
    if (i != end || (!hasInteger && !hasFraction))
        return std::nullopt;

    double value = 0.0;
    const char *first = plain.data();
    const char *last = first + plain.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) {
        // Too small for a double is as good as zero; too large is no number we can hold.
        if (nonZeroInteger)
            return std::nullopt;
        return negative ? -0.0 : 0.0;
    }
    if (ec != std::errc() || ptr != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double roundHalfEven(double value)
{
    // nearbyint follows the current rounding mode; only to-nearest gives halves to even.
    const int mode = std::fegetround();
    if (mode == FE_TONEAREST)
        return std::nearbyint(value);
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(mode);
    return rounded;
}

} // namespace fields
