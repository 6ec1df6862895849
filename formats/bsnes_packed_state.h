#pragma once
// A state as standalone bsnes packs it, in a loose .bst file or as an entry
// of its archive: a little-endian 32-bit signature 0x5A220000, the lengths N
// of the packed state and P of the packed preview picture (0 where no frame
// was drawn yet), the state packed with nall's RLE of one-byte words, then
// the preview with that of two-byte words. Unpacked, the state is the same
// "BST1" state the libretro core writes (bsnes_state.h). bsnes unpacks the
// state from byte 12 on and ignores N, but its State Manager finds the
// preview by it: a save packs the state again as bsnes packs it, sets N to
// match and keeps the preview as it was.

#include "formats/byte_source.h"
#include "formats/located.h"

namespace formats {

// The signature's bytes, as the first of a state bsnes packed.
bool startsPackedBsnesState(const QByteArray &head);

class BsnesPackedState final {
public:
    // Unpacks the state; check problem() before anything else: what is
    // wrong, in words that follow the state named ("... but it ends within
    // its header").
    explicit BsnesPackedState(QByteArray packed);

    const QString &problem() const { return problem_; }
    // The unpacked "BST1" state.
    const MemorySource &content() const { return content_; }
    // The packed form of `content` in place of the old, the preview kept.
    [[nodiscard]] QByteArray repacked(const QByteArray &content) const;

private:
    QByteArray packed_;
    QString problem_;
    MemorySource content_{QByteArray()};
};

// WRAM in what a packed state unpacks to: a bsnes v115 state, or refused
// where it is none.
Located findPackedBsnesWram(const ByteSource &content);

} // namespace formats
