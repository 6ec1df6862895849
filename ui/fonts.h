#pragma once
// The faces the windows are drawn in. The designs name MS Sans Serif and
// Tempus Sans ITC, which Debian lacks; Debian's faces below stand in at the
// same sizes. Where they are missing, as on Windows, Windows' own take their
// place: Microsoft Sans Serif, and Tempus Sans ITC where Office put it, else
// Comic Sans MS.

class QFont;

namespace fonts {

// Every element without a font of its own: Liberation Sans Narrow 8.25 pt,
// a plain sans narrow enough that every caption fits the box it was sized for.
QFont standard();
// The two centred texts of the "General" page: the same face at 9.75 pt.
QFont large();
// The author's signature on the About window: a playful hand at 12 pt.
QFont signature();

} // namespace fonts
