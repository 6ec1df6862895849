#pragma once
// Snes9x snapshots: "#!s9xsnp:0014\n", then blocks "NAM:000123:" (a 3-letter
// name, six ASCII digits of length; past 999,999 bytes "NAM:------:" with
// the length as four big-endian bytes in place of the dashes) followed by
// their data. WRAM is the data of block "RAM".

#include "formats/core_format.h"
#include "formats/gzip_stream.h"

namespace formats {

extern const CoreFormat kSnes9xSnapshot;

// Walks the blocks by name up to "RAM" and gives where its data starts.
Located findSnes9xWram(const ByteSource &state);

// A standalone Snes9x state saved while a movie records or plays holds the
// movie's input in its last block ("MID"), which a long movie takes past the
// bound on what a gzip file may unpack to: from the first bytes of such a
// state, its whole length as its blocks give it, where that block runs past them.
DeclaredLength snes9xLengthWithMovie(const QByteArray &head);

} // namespace formats
