#pragma once
// Files that are plainly something other than a save state this editor
// edits, told by signatures of four bytes or more at their start: images,
// archives, compressed files, documents, programs, and other emulators'
// states. A file of random bytes matches none of them, so a ZSNES state with
// no header still loads.

#include <QByteArray>
#include <QString>

namespace formats {

// What the file is, as the refusal says it ("it is a PNG image, not a save
// state"); empty where its first bytes match no signature here.
QString foreignFile(const QByteArray &head);

} // namespace formats
