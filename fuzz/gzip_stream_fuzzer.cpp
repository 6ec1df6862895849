// Arbitrary bytes read as a gzip file: refused, or unpacked to at most
// 16 MiB; and a rewrite keeps the header and unpacks to the new content.

#include "fuzz/fuzz_check.h"
#include "formats/gzip_stream.h"
#include "formats/zlib_codec.h"

#include <cstdint>

using namespace formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    const GzipStream gzip(file);
    if (!gzip.problem().isEmpty())
        return 0;
    FUZZ_CHECK(gzip.content().size() <= kMaxUnpackedSize, "content beyond the limit was unpacked");

    QByteArray changed = gzip.content();
    for (char &c : changed)
        c = char(~c);
    QByteArray rewritten;
    FUZZ_CHECK(gzip.rewritten(changed, rewritten).isEmpty(), "a readable file could not be rewritten");
    const GzipStream again(rewritten);
    FUZZ_CHECK(again.problem().isEmpty(), "the rewritten file is refused");
    FUZZ_CHECK(again.content() == changed, "the rewritten file does not unpack to the new content");
    FUZZ_CHECK(rewritten.left(10) == file.left(10), "the header changed");
    return 0;
}
