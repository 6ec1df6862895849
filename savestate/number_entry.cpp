#include "savestate/number_entry.h"

#include <QString>

#include <cfenv>
#include <charconv>
#include <cmath>
#include <string>

namespace savestate {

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

} // namespace savestate
