#pragma once
// Files that are plainly something other than a save state this editor
// edits. libmagic, the `file` command's library, names nearly every kind
// (file_magic.h), but only of a file that no save-state format recognises:
// a state of any emulator here is never judged by it. The few kinds it
// cannot tell, or tells with less than the refusal should say, are rows of
// one table here, checked before any save-state format: an ares state of
// another system and a SNES game image; a battery save is told by its name.

#include "formats/byte_source.h"
#include "formats/file_magic.h"

#include <QByteArray>
#include <QString>

namespace formats {

// How many first bytes are read for the checks: libmagic's share (beyond
// them the table's checks read only the few bytes they need: a game image's
// header at its three places).
inline constexpr int kForeignHeadLength = kMagicHeadLength;

// What the file is, as the refusal says it ("it is a SNES game image, not a
// save state"), or why a place a check needs could not be read; empty where
// no kind of the table matches. Checked before any save-state format.
// `head` holds the first kForeignHeadLength bytes of `file`, fewer where it
// is shorter.
[[nodiscard]] QString foreignFile(const QByteArray &head, const ByteSource &file);

// The same for a file whose content shows no header of a save-state format
// this editor knows, which would otherwise be read as a ZSNES state: a
// battery save, told by its name (`name`, as the file was opened); then
// whatever libmagic names in `head` ("it is an IPS patch file, not a save
// state", and text in any encoding it tells as "a text file"). Empty where
// libmagic says "data".
[[nodiscard]] QString headerlessForeignFile(const QByteArray &head, const QString &name);

// The kind libmagic's description names, as the refusal words it: its first
// part, before the details ("PNG image data, 16 x 16, 8-bit" is "PNG image data").
[[nodiscard]] QString kindNamed(const QString &description);

} // namespace formats
