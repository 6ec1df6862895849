// Build-time helper for the test ROM:
//   rom_tool pattern DIR   writes DIR/pattern.bin, the table that the ROM copies
//                          to WRAM, and DIR/pattern.inc, its address and length
//   rom_tool checksum ROM  fills in the internal header's checksum and complement
#include "pattern.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr long kHeaderOffset = 0x7FC0;  // $FFC0 of a LoROM image
constexpr long kComplementOffset = kHeaderOffset + 0x1C;

bool writeFile(const std::string &path, const void *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    const bool written = f && std::fwrite(data, 1, size, f) == size;
    if (!(f && std::fclose(f) == 0 && written)) {
        std::perror(path.c_str());
        return false;
    }
    return true;
}

int writePattern(const std::string &dir)
{
    std::vector<unsigned char> table(test_rom::kPatternLength);
    for (int i = 0; i < test_rom::kPatternLength; ++i)
        table[i] = test_rom::patternByte(i);
    char inc[128];
    const int n = std::snprintf(inc, sizeof inc, "PATTERN_WRAM = $7E%04X\nPATTERN_LENGTH = %d\n",
                                test_rom::kPatternWramOffset, test_rom::kPatternLength);
    return writeFile(dir + "/pattern.bin", table.data(), table.size())
                   && writeFile(dir + "/pattern.inc", inc, static_cast<size_t>(n))
               ? 0
               : 1;
}

int fixChecksum(const char *path)
{
    FILE *f = std::fopen(path, "r+b");
    if (!f) {
        std::perror(path);
        return 1;
    }
    std::vector<unsigned char> rom(0x400000);
    const size_t size = std::fread(rom.data(), 1, rom.size(), f);
    if (size < kHeaderOffset + 0x40 || (size & (size - 1)) != 0) {
        std::fprintf(stderr, "%s: %zu bytes is no power-of-two LoROM image\n", path, size);
        std::fclose(f);
        return 1;
    }
    // With complement $FFFF and checksum $0000 in place the four bytes add up to
    // the same as any valid pair, so the sum taken now is the final checksum.
    const unsigned char placeholder[4] = {0xFF, 0xFF, 0x00, 0x00};
    std::memcpy(&rom[kComplementOffset], placeholder, 4);
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += rom[i];
    sum &= 0xFFFF;
    const unsigned complement = sum ^ 0xFFFF;
    const unsigned char fields[4] = {
        static_cast<unsigned char>(complement), static_cast<unsigned char>(complement >> 8),
        static_cast<unsigned char>(sum), static_cast<unsigned char>(sum >> 8)};
    if (std::fseek(f, kComplementOffset, SEEK_SET) != 0 || std::fwrite(fields, 1, 4, f) != 4
        || std::fclose(f) != 0) {
        std::perror(path);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "pattern") == 0)
        return writePattern(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "checksum") == 0)
        return fixChecksum(argv[2]);
    std::fprintf(stderr, "usage: %s pattern OUT | checksum ROM\n", argv[0]);
    return 2;
}
