#pragma once
// A save-state file of any format this editor knows, recognised by its
// content, and walked to the console's work RAM: ZSNES (also any file with
// no header of another kind), Snes9x, Snes9x 2005, bsnes-mercury and bsnes
// states, plain or in RetroArch's file, compressed with gzip or RZIP or not,
// ares states, Mesen2 states, compressed or not, and standalone bsnes's
// packed states, loose or in its archive of states. A file the table of
// other kinds knows (a SNES game image, an ares state of another system...)
// is refused before anything else is read; a file with no header of a format known is refused where it is
// named as battery saves are, the one place where a name counts, or where
// libmagic names its kind (foreign_files.h).

#include "formats/archive_entry.h"
#include "formats/container.h"
#include "formats/located.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace formats {

// ZSNES keeps WRAM from this file offset on: its 28-byte header, then 3,063
// bytes of processor and video state.
inline constexpr qint64 kZsnesWram = 3091;

class SaveState final {
public:
    // Recognises the open file's format and walks to WRAM, reading what that
    // needs: the headers of an uncompressed file, the whole of a compressed
    // one. `name` is the name the file was opened by: only a battery save
    // is told by it. An archive of several states opens at the state
    // `chosen` names, which must still be that very state; with none chosen
    // it is refused, and choices() lists them. Check problem() before
    // anything else.
    static SaveState open(const platform::NativeFile &file, qint64 fileSize, const QString &name,
                          const ArchiveEntry *chosen = nullptr);

    const QString &problem() const { return located_.problem; }
    bool ok() const { return located_.ok(); }
    // A ZSNES state, or a file with no header known, read as one: its caller
    // reads it straight from the file, and words a file too short itself.
    bool zsnes() const { return zsnes_; }
    // Compressed files are saved by rewriting them whole, the others in place.
    bool compressed() const { return container_ && container_->compressed(); }
    // Where WRAM starts in the content; in the file itself where it is not compressed.
    qint64 wram() const { return located_.wram; }

    // Bytes of the content (any format but ZSNES, whose reads say more).
    [[nodiscard]] QString read(qint64 offset, char *out, qint64 length) const;
    // Whether the open compressed file still holds the bytes open() read, read again whole.
    [[nodiscard]] QString unchanged(const platform::NativeFile &file, bool &same) const;
    // The whole compressed file with `bytes` put at `offset` of its content.
    [[nodiscard]] QString rewritten(qint64 offset, const QByteArray &bytes, QByteArray &file) const;

    // An archive of states: the state opened; null for any other file.
    const ArchiveEntry *entry() const;
    // An archive of several states opened with none chosen: them, most recent first.
    std::vector<ArchiveEntry> choices() const;
    // The state opened, as a file rewritten() gave holds it.
    std::optional<ArchiveEntry> entryIn(const QByteArray &rewritten) const;

private:
    Located located_;
    bool zsnes_ = false;
    QByteArray packed_;  // compressed files: the whole file as read
    std::shared_ptr<const Container> container_;
};

} // namespace formats
