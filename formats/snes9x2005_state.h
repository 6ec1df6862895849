#pragma once
// Snes9x 2005 and 2005 Plus (RetroArch's cores of those names): no header, a
// raw copy of the core's C structures, WRAM at byte 68,684. Only the size
// tells such a state, and only on x86-64: builds for other processors lay the
// structures out otherwise, so a state of any other size is not taken for one.

#include "formats/core_format.h"

namespace formats {

extern const CoreFormat kSnes9x2005State;

} // namespace formats
