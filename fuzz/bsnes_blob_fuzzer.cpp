// Arbitrary bytes read as a bsnes-mercury blob: refused in words that name
// the format, or WRAM found where a profile's size and a cartridge RAM of a
// real size put it, wholly inside the blob.

#include "fuzz/fuzz_check.h"
#include "formats/bsnes_blob.h"

#include <cstdint>

using namespace formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const MemorySource source(bytes);
    const Located found = findBsnesWram(source);
    const QString &problem = found.problem;
    const qint64 wram = found.wram;
    if (!problem.isEmpty()) {
        FUZZ_CHECK(problem.startsWith(QLatin1String("it is a bsnes-mercury save state, but ")), "a refusal does not name the format");
        return 0;
    }
    const qint64 cartridgeRam = wram - 10915;
    FUZZ_CHECK(cartridgeRam == 0 || (cartridgeRam >= 1024 && (cartridgeRam & (cartridgeRam - 1)) == 0),
               "WRAM found after a cartridge RAM of a size no cartridge has");
    const qint64 profileSize = bytes.size() - cartridgeRam;
    FUZZ_CHECK(profileSize == 320941 || profileSize == 375848 || profileSize == 289684,
               "the blob's size is no profile's size plus its cartridge RAM");
    FUZZ_CHECK(wram + kWramSize <= bytes.size(), "WRAM found outside the input");
    return 0;
}
