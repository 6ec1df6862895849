#pragma once
// RetroArch state content: "RASTATE" and version byte 1, then blocks of a
// 4-byte name, a little-endian 32-bit length and data padded to 8 bytes;
// "MEM " holds the core's own state, "END " closes. Every other block (a
// replay's "RPLY", achievements' "ACHV"...) is kept as it is.

#include "formats/core_format.h"

namespace formats {

extern const CoreFormat kRetroArchState;

// Walks the blocks by name to "MEM " and gives where WRAM starts in `state`.
Located findRastateWram(const ByteSource &state);

} // namespace formats
