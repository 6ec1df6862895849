// Unpacks a Mesen2 state for the end-to-end stage's byte checks:
//   mesen2_unpack STATE OUT
// writes OUT, the state as Mesen2 writes it with its fields stored (the same
// header, screenshot and ROM name, flag 0, the fields unpacked), and prints
// where the bytes of the field "memoryManager.workRam" start in OUT, then 1
// where STATE's fields were packed and 0 where they were stored. Fails where
// the packed sizes do not match the stream, or bytes follow it. Plain zlib,
// nothing of the editor: the check leans on nothing it checks.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

int fail(const char *what)
{
    std::fprintf(stderr, "mesen2_unpack: %s\n", what);
    return 1;
}

uint32_t le32(const Bytes &b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s STATE OUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (file.size() < 15 || std::memcmp(file.data(), "MSS", 3) != 0)
        return fail("no Mesen2 state");
    size_t at = 11 + (le32(file, 7) == 3 ? 40 : 0) + 4;  // past the console type
    if (file.size() < at + 20 || file.size() < at + 20 + le32(file, at + 16) + 4)
        return fail("the state ends within its screenshot");
    at += 20 + le32(file, at + 16);
    at += 4 + le32(file, at);
    if (file.size() <= at)
        return fail("the state ends before its fields");
    const bool packed = file[at] == 1;
    Bytes fields;
    if (packed) {
        if (file.size() < at + 9)
            return fail("the state ends within its sizes");
        const uLongf said = le32(file, at + 1);
        const size_t length = le32(file, at + 5);
        if (file.size() - (at + 9) != length)
            return fail("the packed size is not what follows it");
        fields.resize(said);
        uLongf got = said;
        if (uncompress(fields.data(), &got, file.data() + at + 9, length) != Z_OK || got != said)
            return fail("the fields do not unpack to the size the state gives");
    } else {
        fields.assign(file.begin() + long(at) + 1, file.end());
    }
    Bytes out(file.begin(), file.begin() + long(at));
    out.push_back(0);
    const size_t fieldsAt = out.size();
    out.insert(out.end(), fields.begin(), fields.end());

    const std::string key = "memoryManager.workRam";
    long wram = -1;
    for (size_t i = 0; i < fields.size();) {
        size_t end = i;
        while (end < fields.size() && fields[end] != 0)
            ++end;
        if (end + 5 > fields.size())
            return fail("the field list is cut short");
        const size_t value = end + 5;
        const size_t size = le32(fields, end + 1);
        if (size > fields.size() - value)
            return fail("a field runs past the end of the list");
        if (std::string(fields.begin() + long(i), fields.begin() + long(end)) == key && size == 131072)
            wram = long(fieldsAt + value);
        i = value + size;
    }
    if (wram < 0)
        return fail("no work RAM field of 131,072 bytes");
    std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char *>(out.data()), long(out.size()));
    std::printf("%ld %d\n", wram, packed ? 1 : 0);
    return 0;
}
