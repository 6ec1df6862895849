#pragma once
// Reading the numbers typed into the boxes, and checking every entry before
// a save writes anything.

#include "fields/field_map.h"

#include <QString>

#include <optional>

namespace fields {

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

struct EntryCheck {
    qint64 value = 0;   // the shown value to store, rounded half to even
    QString refusal;    // the message that refuses the entry; empty when accepted
    bool accepted() const { return refusal.isEmpty(); }
};

// Checks the text of the box that owns `field` against what the field can hold
// and what saving accepts. Fields without a box (codes, flags) take no text:
// they are not checked, and the result is an accepted 0.
EntryCheck checkEntry(const Field &field, const QString &text);

// The name the messages give the box or list of a field, e.g. "Player 2 Attack":
// its row's display name, or the row name where no box shows the field.
QString boxName(const Field &field);
// The tool tip of a field's box: the upper bound that saving checks, e.g. "65,535 max".
QString boxToolTip(const Field &field);

// The refusal of a box whose text is no number it can read.
QString notANumberMessage(const Field &field);

struct ListCheck {
    std::optional<int> index;  // the entry the text names; nothing keeps the code
    QString refusal;           // empty when accepted
    bool accepted() const { return refusal.isEmpty(); }
};

// Checks the text of the weapon or item list that shows a code field. A text
// equal to an entry's name when case and surrounding blanks are ignored names
// that entry; an empty text names none and keeps the code; any other text is
// refused, so that a typed choice is never dropped in silence.
ListCheck checkListText(const Field &field, const QString &text);

} // namespace fields
