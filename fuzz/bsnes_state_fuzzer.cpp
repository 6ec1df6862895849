// Arbitrary bytes walked as a bsnes v115 state: the walk refuses them in words
// that name the format, or finds WRAM after a cartridge RAM of a size that
// cartridges have, inside a state whose header gives its own length.

#include "fuzz/fuzz_check.h"
#include "formats/bsnes_state.h"

#include <cstdint>

using namespace formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const MemorySource source(bytes);
    const Located found = findBsnesStateWram(source);
    if (!found.ok()) {
        FUZZ_CHECK(found.problem.startsWith(QLatin1String("it is a bsnes save state, but ")), "a refusal does not name the format");
        return 0;
    }
    FUZZ_CHECK(le32(bytes.constData() + 4) == quint32(bytes.size()), "a state whose header gives another length was taken");
    const qint64 cartridgeRam = found.wram - 644;
    FUZZ_CHECK(cartridgeRam == 0 || (cartridgeRam >= 1024 && (cartridgeRam & (cartridgeRam - 1)) == 0),
               "WRAM found after a cartridge RAM of a size no cartridge has");
    FUZZ_CHECK(found.wram + kWramSize <= bytes.size(), "WRAM found outside the input");
    return 0;
}
