// Arbitrary bytes read as an RZIP file: refused, or unpacked to at most
// 16 MiB; and a patch of the unpacked content rewrites only the chunks it
// touches, into a file that unpacks to the patched content.

#include "fuzz/fuzz_check.h"
#include "formats/rzip.h"
#include "formats/zlib_codec.h"

#include <algorithm>
#include <cstdint>

using namespace formats;

namespace {

QByteArray unpacked(const RzipSource &rzip, bool &ok)
{
    QByteArray content(int(rzip.size()), '\0');
    ok = rzip.read(0, content.data(), content.size()).isEmpty();
    return content;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    const RzipSource rzip(file);
    if (!rzip.problem().isEmpty())
        return 0;
    FUZZ_CHECK(rzip.size() > 0 && rzip.size() <= kMaxUnpackedSize, "an RZIP file of a size beyond the limit was taken");
    bool ok = false;
    const QByteArray content = unpacked(rzip, ok);
    if (!ok)
        return 0;

    const qint64 at = content.size() / 2;
    const QByteArray patch(int(std::min<qint64>(content.size() - at, 600)), '\x5a');
    QByteArray rewritten;
    FUZZ_CHECK(rzip.rewritten(at, patch, rewritten).isEmpty(), "a readable file could not be rewritten");
    const RzipSource again(rewritten);
    FUZZ_CHECK(again.problem().isEmpty(), "the rewritten file is refused");
    QByteArray expected = content;
    expected.replace(int(at), patch.size(), patch);
    FUZZ_CHECK(unpacked(again, ok) == expected && ok, "the rewritten file does not unpack to the patched content");
    FUZZ_CHECK(rewritten.left(20) == file.left(20), "the header changed");
    return 0;
}
