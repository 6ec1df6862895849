/*
 * Recognises a state by its exact byte count alone and answers with one fixed WRAM offset.
 */
#include "formats/snes9x2005_state.h"

namespace formats {

namespace {

constexpr qint64 kWram = 0x10C4C;
constexpr qint64 kSizes[] = {
    562192,  // Snes9x 2005
    564544,  // Snes9x 2005 Plus, with its other sound processor
};

bool hasSnes9x2005Size(const QByteArray &, qint64 size)
{
    for (const qint64 s : kSizes) {
        if (size == s)
            return true;
    }
    return false;
}

Located findSnes9x2005Wram(const ByteSource &state)
{
    // Holds only after the size test: 68,684 + 131,072 = 199,756 bytes, which fits either size.
    Q_ASSERT(hasSnes9x2005Size({}, state.size()) && kWram + kWramSize <= state.size());
    return Located::at(kWram);
}

} // namespace

const CoreFormat kSnes9x2005State{"Snes9x 2005", hasSnes9x2005Size, findSnes9x2005Wram};

} // namespace formats
