#pragma once
// Which format a state is: the cores' own formats and RetroArch's file, each
// recognised by its first bytes and size, tried in table order. A new core
// format is one file and one row of kCoreFormats.

#include "formats/core_format.h"

namespace formats {

// The first of `formats` that recognises the state, or null.
const CoreFormat *recognise(const QByteArray &head, qint64 size, const CoreFormat *const *formats);

// WRAM in a core's own state, as RetroArch holds it in its file's "MEM" block,
// or bare in an RZIP file; refused where no core here writes such a state.
Located locateCoreState(const ByteSource &state);

// WRAM in what an RZIP file holds: a RetroArch file, or a core's own state.
Located locateRetroArchContent(const ByteSource &content);

// What an uncompressed file may be: RetroArch's file, a core's own state, an
// ares state or a Mesen2 state that stores its fields as they are;
// null-terminated, for recognise().
const CoreFormat *const *fileFormats();

} // namespace formats
