#pragma once
// bsnes-mercury v094 state blobs: "BST1", serializer version 27, the ROM's
// SHA-256 as 64 hex characters, 512 bytes of description, a 16-byte profile
// name at 584, the cartridge RAM (N bytes) at 600, and WRAM at 10,915 + N in
// every profile. The blob does not record N; only the blob's size against the
// profile's size with N = 0 gives it.

#include "formats/core_format.h"

namespace formats {

extern const CoreFormat kBsnesMercuryBlob;

Located findBsnesWram(const ByteSource &blob);

} // namespace formats
