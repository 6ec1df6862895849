#pragma once
// bsnes states do not record the cartridge RAM's size; only the state's size
// against the size it has without cartridge RAM gives it, and only where the
// difference is a size cartridge RAM comes in. A wrong guess would shift WRAM
// silently, and the emulator would still load the state.

#include <QtGlobal>

namespace formats {

// Cartridge RAM comes in powers of two from 1 KiB to 512 KiB, or not at all.
inline bool isCartridgeRamSize(qint64 n)
{
    return n == 0 || (n >= 1024 && n <= 512 * 1024 && (n & (n - 1)) == 0);
}

} // namespace formats
