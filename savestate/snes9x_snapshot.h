#pragma once
// Snes9x snapshots: "#!s9xsnp:0012\n", then blocks "NAM:000123:" (a 3-letter
// name, six ASCII digits of length) followed by their data. WRAM is the data
// of block "RAM".

#include "savestate/byte_source.h"

namespace savestate {

inline constexpr char kSnes9xMagic[] = "#!s9xsnp";

bool startsSnes9xSnapshot(const QByteArray &head);

// Walks the blocks by name up to "RAM" and gives where its data starts in
// `state`; or the problem, naming the format.
[[nodiscard]] QString findSnes9xWram(const ByteSource &state, qint64 &wram);

} // namespace savestate
