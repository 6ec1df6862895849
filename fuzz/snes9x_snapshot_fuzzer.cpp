// Arbitrary bytes walked as a Snes9x snapshot: the walk refuses them in words
// that name the format, or finds a RAM block of exactly 131,072 bytes that
// lies wholly inside them; and read as the first bytes of a state with a
// movie, they give a length past them and within the bound, a refusal in
// the format's words, or nothing.

#include "fuzz/fuzz_check.h"
#include "formats/snes9x_snapshot.h"

#include <cstdint>

using namespace formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const MemorySource source(bytes);
    const DeclaredLength declared = snes9xLengthWithMovie(bytes);
    if (!declared.problem.isEmpty()) {
        FUZZ_CHECK(declared.problem.startsWith(QLatin1String("it is a Snes9x save state, but ")), "a refusal does not name the format");
        FUZZ_CHECK(declared.length == 0, "a refusal gives a length");
    } else if (declared.length != 0) {
        FUZZ_CHECK(declared.length > bytes.size() && declared.length <= kMaxDeclaredUnpackedSize, "a length outside the bound or within the bytes");
    }
    const Located found = findSnes9xWram(source);
    const QString &problem = found.problem;
    const qint64 wram = found.wram;
    if (!problem.isEmpty()) {
        FUZZ_CHECK(problem.startsWith(QLatin1String("it is a Snes9x save state, but ")), "a refusal does not name the format");
        return 0;
    }
    FUZZ_CHECK(wram >= 25 && wram + kWramSize <= bytes.size(), "WRAM found outside the input");
    FUZZ_CHECK(bytes.mid(int(wram) - 11, 11) == "RAM:131072:", "WRAM found behind something other than a RAM block header");
    return 0;
}
