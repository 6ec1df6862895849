#pragma once
// Snes9x snapshots: "#!s9xsnp:0014\n", then blocks "NAM:000123:" (a 3-letter
// name, six ASCII digits of length; past 999,999 bytes "NAM:------:" with
// the length as four big-endian bytes in place of the dashes) followed by
// their data. WRAM is the data of block "RAM".

#include "formats/core_format.h"

namespace formats {

extern const CoreFormat kSnes9xSnapshot;

// Walks the blocks by name up to "RAM" and gives where its data starts.
Located findSnes9xWram(const ByteSource &state);

} // namespace formats
