#pragma once
// Reading the numbers a user types into the editor's boxes.

#include <QtGlobal>

#include <optional>

class QString;

namespace savestate {

// Accepts, and nothing else: blanks around the number, an optional sign,
// digits either plain or grouped by commas in threes ("9,999,999"), and an
// optional fraction after a dot. Returns nothing for any other text.
std::optional<double> readNumber(const QString &text);

// To the nearest integer, a half going to the even neighbour (12.5 -> 12, 13.5 -> 14).
double roundHalfEven(double value);

} // namespace savestate
