#pragma once
// The bytes the test ROM leaves in work RAM, from $7E0E84 on: the span of the
// editor's 44 fields. The ROM's pattern table is generated from this header,
// and the round trip checks against it, so the formula lives here alone.
//
// 0x80 + i mod 127 gives 0x80..0xFE: never 0x00, 0x55 or 0xFF (what the
// emulators fill WRAM with at power-on), and never equal to a neighbour.

namespace test_rom {

constexpr int kPatternWramOffset = 0x0E84;
constexpr int kPatternLength = 574;
constexpr int kWramSize = 131072;

constexpr unsigned char patternByte(int i)
{
    return static_cast<unsigned char>(0x80 + i % 127);
}

// The variant with cartridge RAM first writes a save slot of its own there,
// as a game does: byte i of the first kSaveSlotLength is i ^ 0xA5 (the ROM
// computes it so). The battery save an emulator writes then holds what the
// game saved.
constexpr int kSaveSlotLength = 256;

constexpr unsigned char saveSlotByte(int i)
{
    return static_cast<unsigned char>(i ^ 0xA5);
}

} // namespace test_rom
