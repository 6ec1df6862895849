#pragma once
// What walking a save state's format gives: where the console's work RAM
// starts in the bytes walked, or why it cannot be found, in a user's words
// ("it is a Snes9x save state, but ..."). This layer knows no game: the caller
// adds the offsets of what it keeps in WRAM.

#include <QString>
#include <QtGlobal>

namespace formats {

// The console's work RAM, as every emulator here stores it: one run of bytes.
inline constexpr qint64 kWramSize = 128 * 1024;

struct Located {
    qint64 wram = 0;
    QString problem;

    bool ok() const { return problem.isEmpty(); }
    static Located at(qint64 wram) { return {wram, {}}; }
    static Located refused(const QString &problem) { return {0, problem}; }
    // The same result, seen from `offset` bytes further out (a block's data within its file).
    Located shifted(qint64 offset) const { return ok() ? at(wram + offset) : *this; }
};

} // namespace formats
