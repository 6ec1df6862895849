#pragma once
// Files that are plainly something other than a save state this editor
// edits: images, sound and video, archives, compressed files, documents,
// databases, programs, disc and game images, text, battery saves, and other
// emulators' states. Each kind is a row of one table: the bytes that mark it
// and where they lie, any further check, and what the refusal calls it. A
// mark counts only at four bytes or more, or with a further check, so that a
// file of random bytes (read as a ZSNES state with no header) matches none.

#include "formats/byte_source.h"

#include <QByteArray>
#include <QString>

namespace formats {

// How many first bytes the checks take from the start of a file: text is
// told by this many. Beyond them a check reads only the few bytes it needs
// (a game image's header at its three places, an ISO image's mark).
inline constexpr int kForeignHeadLength = 8192;

// What the file is, as the refusal says it ("it is a PNG image, not a save
// state"), or why a place a check needs could not be read; empty where no
// kind matches. Checked before any save-state format. `head` holds the first
// kForeignHeadLength bytes of `file`, fewer where it is shorter.
[[nodiscard]] QString foreignFile(const QByteArray &head, const ByteSource &file);

// The same for a file whose content shows no header of a save-state format
// this editor knows, which would otherwise be read as a ZSNES state: a
// battery save, told by its name (`name`, as the file was opened), then text.
[[nodiscard]] QString headerlessForeignFile(const QByteArray &head, const ByteSource &file, const QString &name);

} // namespace formats
