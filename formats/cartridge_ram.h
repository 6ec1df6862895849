#pragma once
// bsnes and ares states do not record the cartridge RAM's size, yet keep it
// before WRAM: a wrong guess would shift WRAM silently, and the emulator
// would still load the state. For bsnes only the state's size against the
// size it has without cartridge RAM gives it, and only where the difference
// is a size cartridge RAM comes in.

#include "formats/located.h"

namespace formats {

// Cartridge RAM comes in powers of two from 1 KiB to 512 KiB, or not at all.
inline constexpr qint64 kCartridgeRamSizes[] = {0, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072, 262144, 524288};

// WRAM in a bsnes state of `size` bytes, which lies at `wramWithout` behind
// the cartridge RAM when the state without any is `sizeWithout` bytes long;
// or the refusal, worded by the format's `problem`.
Located wramAfterCartridgeRam(qint64 size, qint64 sizeWithout, qint64 wramWithout,
                              QString (*problem)(const QString &what));

} // namespace formats
