#pragma once
// Standalone bsnes's archive of a game's states (<game>.bsz, beside the game
// or in the folder its Path/States setting names): a ZIP archive whose
// entries bsnes stores as they are, "Quick/Slot 1.bst" to "Quick/Slot
// 9.bst", "Quick/Undo.bst" and "Quick/Redo.bst" (bsnes saves the running
// game as Undo before it loads a state), and "Managed/<name>.bst" for the
// states its user named; each packed as bsnes_packed_state.h says. The
// content is the chosen state, unpacked; a save packs it again and rewrites
// the archive with every other entry byte for byte as it was.

#include "formats/archive_entry.h"
#include "formats/bsnes_packed_state.h"
#include "formats/container.h"
#include "formats/zip_archive.h"

#include <optional>
#include <vector>

namespace formats {

// A ZIP archive whose first entry is named as bsnes names its states.
bool startsBsnesArchive(const QByteArray &head);

class BsnesArchive final : public Container {
public:
    // Reads the whole archive and unpacks the state `chosen` names, which
    // must still be that very state; with none chosen, the one state the
    // archive holds. Check problem() before anything else: an archive of
    // several states with none chosen is refused, and choices() lists them.
    BsnesArchive(QByteArray file, const ArchiveEntry *chosen);
    // The state's packed bytes are read where they lie in the archive's own.
    BsnesArchive(const BsnesArchive &) = delete;
    BsnesArchive &operator=(const BsnesArchive &) = delete;

    const QString &problem() const { return problem_; }
    const ByteSource &content() const override { return state_.content(); }
    bool compressed() const override { return true; }
    QString rewritten(qint64 offset, const QByteArray &bytes, QByteArray &file) const override;
    const ArchiveEntry *entry() const override;
    std::vector<ArchiveEntry> choices() const override;

    // The state at `path` as `file`, a rewritten archive, holds it.
    static std::optional<ArchiveEntry> stateIn(const QByteArray &file, const QString &path);

private:
    struct State {
        ArchiveEntry entry;
        std::size_t index;  // in the archive
    };
    void choose(const ArchiveEntry *chosen);

    ZipArchive zip_;
    std::vector<State> states_;  // most recent first
    int chosen_ = -1;  // in states_
    bool severalToChoose_ = false;
    BsnesPackedState state_{QByteArray()};
    QString problem_;
};

} // namespace formats
