/*
 * Works out where WRAM starts from a state's total size: the excess over the size without
 * cartridge RAM must be a listed size, or the state is refused.
 */
#include "formats/cartridge_ram.h"

#include "formats/byte_source.h"

#include <algorithm>
#include <iterator>

namespace formats {

namespace {

bool isCartridgeRamSize(qint64 n)
{
    return std::find(std::begin(kCartridgeRamSizes), std::end(kCartridgeRamSizes), n) != std::end(kCartridgeRamSizes);
}

} // namespace

Located wramAfterCartridgeRam(qint64 size, qint64 sizeWithout, qint64 wramWithout, QString (*problem)(const QString &what))
{
    // Negative for a state smaller than sizeWithout, which matches no listed size.
    const qint64 cartridgeRam = size - sizeWithout;
    if (!isCartridgeRamSize(cartridgeRam)) {
        return Located::refused(problem(QStringLiteral("its size (%1 bytes) leaves no certain size for the cartridge RAM, so where "
                                                       "the game's memory lies is unknown")
                                            .arg(grouped(size))));
    }
    Q_ASSERT(wramWithout + cartridgeRam + kWramSize <= size);
    // For bsnes, 290423 - 282231 = 8192, so WRAM starts at 644 + 8192 = 8836.
    return Located::at(wramWithout + cartridgeRam);
}

} // namespace formats
