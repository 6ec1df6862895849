// Arbitrary bytes walked as an ares state: the walk refuses them in words
// that name the format, or finds WRAM after a cartridge RAM of a size that
// cartridges have, where the processor's clock stands 50 bytes before it,
// inside the input and with at least what ares writes after it.

#include "fuzz/fuzz_check.h"
#include "formats/ares_state.h"

#include <cstdint>

using namespace formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const MemorySource source(bytes);
    const Located found = findAresWram(source);
    if (!found.ok()) {
        FUZZ_CHECK(found.problem.startsWith(QLatin1String("it is an ares save state")), "a refusal does not name the format");
        return 0;
    }
    FUZZ_CHECK(bytes.size() > 533 && bytes[4] == 1, "a state ares never saves to a file was taken");
    const qint64 wramWithout = bytes.mid(5, 4) == QByteArray("125\0", 4) ? 651 : 652;
    const qint64 cartridgeRam = found.wram - wramWithout;
    FUZZ_CHECK(cartridgeRam == 0 || (cartridgeRam >= 1024 && cartridgeRam <= 512 * 1024 && (cartridgeRam & (cartridgeRam - 1)) == 0),
               "WRAM found after a cartridge RAM of a size no cartridge has");
    const quint64 frequency = le64(bytes.constData() + found.wram - 50);
    FUZZ_CHECK((frequency == 21477273 || frequency == 21281370)
                   && le64(bytes.constData() + found.wram - 42) == (~quint64(0) >> 1) / frequency,
               "WRAM found where the processor's clock does not stand before it");
    FUZZ_CHECK(found.wram + kWramSize + 131584 <= bytes.size(), "WRAM found in a state too short to hold what follows it");
    return 0;
}
