#pragma once
// One emulator core's own save-state format: how the first bytes and the size
// of a state tell it apart, and the walk that finds WRAM in it. A state may be
// a whole file, or held by a container (RZIP, gzip) or a RetroArch file.

#include "formats/byte_source.h"
#include "formats/located.h"

namespace formats {

// How many first bytes recognising needs: enough for every header here.
inline constexpr int kHeadLength = 64;

struct CoreFormat {
    const char *name;  // as messages name the emulator
    // `head` holds the first kHeadLength bytes, or fewer where the state is shorter.
    bool (*recognises)(const QByteArray &head, qint64 size);
    Located (*locate)(const ByteSource &state);
};

// The first bytes of `source`, as many as recognising needs or it has.
[[nodiscard]] QString readHead(const ByteSource &source, QByteArray &head);

} // namespace formats
