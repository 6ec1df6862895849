#pragma once
// ares' Super Famicom states (`<game>.bs1`-`.bs9`, and from v133 the undo
// files `.bsu` and `.blu`): the serializer's output as it is, with no size
// and no checksum. "BST1", a flag that is 1 in every state ares saves to a
// file (0 only in those it keeps for rewinding), a 16-byte version string,
// 512 bytes of description (zeros) and, from "127" on, a byte saying which
// video processor wrote it; then 20 bytes of the random generator, the
// cartridge RAM (its exact size, unrecorded), the processor's 98 bytes and
// WRAM. bsnes v115 states start with "BST1" too, but their size follows.
//
// The cartridge RAM's size comes from the file itself: the processor's part
// of the state holds its clock frequency and the scheduler's scalar for it,
// fixed by the region, at 50 bytes before WRAM, so WRAM lies after the one
// cartridge RAM size at which they stand there. ares loads only a state of
// its own exact version, and reads it without checking its length.

#include "formats/core_format.h"

namespace formats {

extern const CoreFormat kAresState;

Located findAresWram(const ByteSource &state);

// Whether the first bytes are of an ares state whose version string no
// Super Famicom state of ares has: a state of another system.
bool isAresStateOfAnotherSystem(const QByteArray &head);

} // namespace formats
