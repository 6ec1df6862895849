#pragma once
// RetroArch state content: "RASTATE" and version byte 1, then blocks of a
// 4-byte name, a little-endian 32-bit length and data padded to 8 bytes;
// "MEM " holds the core's own state, "END " closes. RetroArch also loads a
// bare core state. The cores this editor knows: Snes9x and bsnes-mercury.

#include "savestate/byte_source.h"

namespace savestate {

bool startsRastate(const QByteArray &head);

// Walks the blocks by name to "MEM " and gives where WRAM starts in `state`;
// or the problem, naming the format.
[[nodiscard]] QString findRastateWram(const ByteSource &state, qint64 &wram);

// WRAM in a core's state as RetroArch hands it over (also bare, as a whole
// file); `holder` names what holds it in messages, or is empty for a bare one.
[[nodiscard]] QString findCoreWram(const ByteSource &blob, qint64 &wram, const QString &holder);

} // namespace savestate
