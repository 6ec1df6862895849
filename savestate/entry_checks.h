#pragma once
// Checking the values typed into the boxes before a save writes anything.

#include "savestate/field_map.h"

#include <QString>

#include <optional>

namespace savestate {

struct EntryCheck {
    qint64 value = 0;   // the shown value to store, rounded half to even
    QString refusal;    // the message that refuses the entry; empty when accepted
    bool accepted() const { return refusal.isEmpty(); }
};

// Whether the user types the field's value into a box, which saving checks.
bool hasBox(Owner owner);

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

} // namespace savestate
