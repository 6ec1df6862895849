#pragma once
// bsnes states do not record the cartridge RAM's size; only the state's size
// against the size it has without cartridge RAM gives it, and only where the
// difference is a size cartridge RAM comes in. A wrong guess would shift WRAM
// silently, and the emulator would still load the state.

#include "formats/located.h"

namespace formats {

// WRAM in a bsnes state of `size` bytes, which lies at `wramWithout` behind
// the cartridge RAM when the state without any is `sizeWithout` bytes long;
// or the refusal, worded by the format's `problem`.
Located wramAfterCartridgeRam(qint64 size, qint64 sizeWithout, qint64 wramWithout,
                              QString (*problem)(const QString &what));

} // namespace formats
