#pragma once
// Reading the numbers a user types into the editor's boxes.

#include <QtGlobal>

#include <optional>

class QString;

namespace savestate {

// Accepts, and nothing else: blanks (spaces, tabs) around the number, an
// optional sign (+ or -), digits either plain or grouped by commas in threes
// ("9,999,999": a first group of one to three digits, then groups of exactly
// three), and an optional fraction of a dot and at least one digit. The digits
// before the dot may be left out (".5", "-.5"), but a dot needs digits after it
// ("5." is refused). Exponents, hex, "inf", "nan" and inner blanks are refused,
// and so is a number too large for a double. The reading does not depend on
// the locale. Returns nothing for any text it refuses.
std::optional<double> readNumber(const QString &text);

// To the nearest integer, a half going to the even neighbour (12.5 -> 12, 13.5 -> 14).
double roundHalfEven(double value);

} // namespace savestate
