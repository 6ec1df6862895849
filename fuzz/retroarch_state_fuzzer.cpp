// Arbitrary bytes walked as RetroArch state content: refused, or WRAM found
// wholly inside the input, inside a "MEM" block whose length fits.

#include "fuzz/fuzz_check.h"
#include "formats/retroarch_state.h"

#include <cstdint>

using namespace formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const MemorySource source(bytes);
    const Located found = findRastateWram(source);
    const QString &problem = found.problem;
    const qint64 wram = found.wram;
    if (!problem.isEmpty()) {
        FUZZ_CHECK(problem.startsWith(QLatin1String("it is ")), "a refusal is not worded as the others");
        return 0;
    }
    FUZZ_CHECK(bytes.startsWith("RASTATE\x01"), "content of another version was accepted");
    FUZZ_CHECK(wram >= 16 && wram + kWramSize <= bytes.size(), "WRAM found outside the input");
    return 0;
}
