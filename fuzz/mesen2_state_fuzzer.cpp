// Arbitrary bytes read as a Mesen2 state: refused in words, stored (then
// walked where its fields lie), or unpacked to less than 10 MiB. Where WRAM is
// found, it is the bytes of a field named "memoryManager.workRam" of 131,072
// bytes; a rewrite with every WRAM byte changed unpacks to the content with
// those bytes alone changed, and is walked to the same place.

#include "fuzz/fuzz_check.h"
#include "formats/mesen2_state.h"

#include <cstdint>

using namespace formats;

namespace {

constexpr qint64 kMaxFields = 10 * 1024 * 1024;

void checkWramField(const QByteArray &state, const Located &found)
{
    static const QByteArray key = QByteArray("memoryManager.workRam", 22) + QByteArray("\x00\x00\x02\x00", 4);
    FUZZ_CHECK(found.wram >= key.size() && found.wram + kWramSize <= state.size(), "WRAM found outside the state");
    FUZZ_CHECK(state.mid(int(found.wram - key.size()), key.size()) == key,
               "WRAM found where no work RAM field of 131,072 bytes starts");
}

void checkRefusal(const QString &problem)
{
    FUZZ_CHECK(problem.startsWith(QLatin1String("it is a Mesen2 save state")) || problem.startsWith(QLatin1String("it is a save state of Mesen ")),
               "a refusal does not name the format");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    const Mesen2File mesen2(file);
    if (!mesen2.problem().isEmpty()) {
        checkRefusal(mesen2.problem());
        return 0;
    }
    if (mesen2.stored()) {
        const Located found = findMesen2Wram(MemorySource(file));
        if (found.ok())
            checkWramField(file, found);
        else
            checkRefusal(found.problem);
        return 0;
    }
    const QByteArray content = static_cast<const MemorySource &>(mesen2.content()).bytes();
    FUZZ_CHECK(content.size() < file.size() + kMaxFields, "fields of 10 MiB or more were unpacked");
    const Located found = findMesen2Wram(mesen2.content());
    if (!found.ok()) {
        checkRefusal(found.problem);
        return 0;
    }
    checkWramField(content, found);

    QByteArray wram = content.mid(int(found.wram), int(kWramSize));
    for (char &c : wram)
        c = char(~c);
    QByteArray rewritten;
    FUZZ_CHECK(mesen2.rewritten(found.wram, wram, rewritten).isEmpty(), "a state that loads could not be rewritten");
    const Mesen2File again(rewritten);
    FUZZ_CHECK(again.problem().isEmpty() && !again.stored(), "the rewritten state is refused");
    QByteArray expected = content;
    expected.replace(int(found.wram), int(kWramSize), wram);
    FUZZ_CHECK(static_cast<const MemorySource &>(again.content()).bytes() == expected,
               "the rewritten state does not unpack to the content with the new WRAM");
    FUZZ_CHECK(findMesen2Wram(again.content()).wram == found.wram, "the rewritten state's WRAM moved");
    return 0;
}
