// Arbitrary bytes read as standalone bsnes's archive of states, as one of
// its loose .bst files, and as nall's RLE. An archive is refused in words
// that name it, or lists its states, each of which opens or is refused; a
// state opened unpacks to at most 16 MiB, and a patch of it rewrites the
// archive into one that opens at the same state, patched, with every other
// entry's bytes as they were. Whatever RLE unpacks packs again into what
// unpacks to the same, and any bytes packed unpack to themselves.

#include "formats/bsnes_archive.h"
#include "formats/bsnes_bst_file.h"
#include "formats/nall_rle.h"
#include "formats/zip_archive.h"
#include "formats/zlib_codec.h"
#include "fuzz/fuzz_check.h"

#include <algorithm>
#include <cstdint>

using namespace formats;

namespace {

constexpr qint64 kRleLimit = 1 << 20;

QByteArray unpacked(const ByteSource &content)
{
    QByteArray bytes(int(content.size()), '\0');
    FUZZ_CHECK(content.read(0, bytes.data(), bytes.size()).isEmpty(), "an opened state cannot be read whole");
    return bytes;
}

// Whether `packed` is one whole stream, and no more, that unpacks to `bytes`.
bool unpacksTo(const QByteArray &packed, int wordSize, const QByteArray &bytes)
{
    QByteArray out;
    qint64 used = 0;
    return rleUnpack(packed.constData(), packed.size(), wordSize, kRleLimit, out, used) == RleUnpacked::Whole && out == bytes
           && used == packed.size();
}

void checkRle(const QByteArray &bytes, int wordSize)
{
    QByteArray out;
    qint64 consumed = 0;
    if (rleUnpack(bytes.constData(), bytes.size(), wordSize, kRleLimit, out, consumed) == RleUnpacked::Whole) {
        FUZZ_CHECK(consumed >= 8 && consumed <= bytes.size(), "a stream took more than it was given");
        FUZZ_CHECK(quint64(out.size()) == le64(bytes.constData()), "a stream unpacked to another length than it says");
        FUZZ_CHECK(unpacksTo(rlePack(out, wordSize), wordSize, out), "what a stream unpacked to, packed again, does not unpack to it");
    }
    const QByteArray packed = rlePack(bytes, wordSize);
    FUZZ_CHECK(unpacksTo(packed, wordSize, bytes), "bytes packed do not unpack to themselves");
    // At worst every 128 words cost one byte more.
    const qint64 words = (bytes.size() + wordSize - 1) / wordSize;
    FUZZ_CHECK(packed.size() <= 8 + words * wordSize + (words + 127) / 128, "packing grew the bytes more than literals would");
}

void checkOpened(const BsnesArchive &archive, const QByteArray &file)
{
    const ArchiveEntry *entry = archive.entry();
    FUZZ_CHECK(entry, "an archive opened at no state");
    const QByteArray content = unpacked(archive.content());
    FUZZ_CHECK(content.size() <= kMaxUnpackedSize, "a state of more than 16 MiB was unpacked");

    const qint64 at = content.size() / 2;
    const QByteArray patch(int(std::min<qint64>(content.size() - at, 600)), '\x5a');
    QByteArray rewritten;
    FUZZ_CHECK(archive.rewritten(at, patch, rewritten).isEmpty(), "an opened state could not be written back");
    const std::optional<ArchiveEntry> now = BsnesArchive::stateIn(rewritten, entry->path);
    FUZZ_CHECK(now && now->stamp == entry->stamp, "the rewritten archive lost the state or its time");
    const BsnesArchive again(rewritten, &*now);
    FUZZ_CHECK(again.problem().isEmpty(), "the rewritten archive does not open at its state");
    QByteArray expected = content;
    expected.replace(int(at), patch.size(), patch);
    FUZZ_CHECK(unpacked(again.content()) == expected, "the rewritten state is not the patched one");

    const ZipArchive before(file);
    const ZipArchive after(rewritten);
    FUZZ_CHECK(after.entries().size() == before.entries().size(), "the rewrite added or dropped an entry");
    for (std::size_t i = 0; i < before.entries().size(); ++i) {
        const ZipArchive::Entry &b = before.entries()[i];
        const ZipArchive::Entry &a = after.entries()[i];
        FUZZ_CHECK(a.name == b.name && a.stamp == b.stamp, "an entry changed its name or time");
        if (QString::fromUtf8(b.name) != entry->path)
            FUZZ_CHECK(after.data(a) == before.data(b) && a.crc32 == b.crc32, "an entry not chosen changed");
        else
            FUZZ_CHECK(a.crc32 == crc32Of(after.data(a)), "the chosen entry's checksum is wrong");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    // Past a few kilobytes packing and unpacking take long and find nothing new.
    if (size <= 8192) {
        checkRle(file, 1);
        checkRle(file, 2);
    }

    const BsnesBstFile loose(file);
    if (loose.problem().isEmpty())
        FUZZ_CHECK(loose.content().size() <= kMaxUnpackedSize, "a loose state of more than 16 MiB was unpacked");
    else
        FUZZ_CHECK(loose.problem().startsWith(QLatin1String("it is a standalone bsnes save state (.bst), but it ")),
                   "a loose state's refusal does not name it");

    const BsnesArchive archive(file, nullptr);
    if (archive.problem().isEmpty()) {
        checkOpened(archive, file);
        return 0;
    }
    FUZZ_CHECK(archive.problem().startsWith(QLatin1String("it is a standalone bsnes save-state archive, but ")),
               "an archive's refusal does not name it");
    for (const ArchiveEntry &choice : archive.choices()) {
        const BsnesArchive chosen(file, &choice);
        if (chosen.problem().isEmpty())
            checkOpened(chosen, file);
    }
    return 0;
}
