#pragma once
// bsnes v115 states, as RetroArch's "bsnes" core writes them (bsnes-hd, a
// fork, writes the same with its own version): "BST1", the state's total
// size as a little-endian 32-bit number (where bsnes-mercury has a serializer
// version), a 16-byte version string ("115", "115.1"), 512 bytes of
// description, two one-byte flags, and WRAM at 644 + N after the cartridge
// RAM's N bytes. The state does not record N; only its size gives it.

#include "formats/core_format.h"

namespace formats {

extern const CoreFormat kBsnesState;

Located findBsnesStateWram(const ByteSource &state);

} // namespace formats
