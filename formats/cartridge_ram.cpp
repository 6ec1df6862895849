#include "formats/cartridge_ram.h"

#include "formats/byte_source.h"

namespace formats {

namespace {

// Cartridge RAM comes in powers of two from 1 KiB to 512 KiB, or not at all.
bool isCartridgeRamSize(qint64 n)
{
    return n == 0 || (n >= 1024 && n <= 512 * 1024 && (n & (n - 1)) == 0);
}

} // namespace

Located wramAfterCartridgeRam(qint64 size, qint64 sizeWithout, qint64 wramWithout, QString (*problem)(const QString &what))
{
    const qint64 cartridgeRam = size - sizeWithout;
    if (!isCartridgeRamSize(cartridgeRam)) {
        return Located::refused(problem(QStringLiteral("its size (%1 bytes) leaves no certain size for the cartridge RAM, so where "
                                                       "the game's memory lies is unknown")
                                            .arg(grouped(size))));
    }
    Q_ASSERT(wramWithout + cartridgeRam + kWramSize <= size);
    return Located::at(wramWithout + cartridgeRam);
}

} // namespace formats
