#pragma once
// Reading and writing the mapped fields of a save-state file of any format
// this editor knows (formats/save_state.h). An uncompressed file is patched in
// place: only the bytes of fields::kFields are ever written, so the file stays the
// same file (owner, group, mode, ACL, extended attributes, hard links), and
// nothing beside it is ever created. A compressed file is rewritten beside
// itself and renamed into place, keeping owner, group, mode, ACL and extended
// attributes, and refused where a rename could not keep the file the same.

#include "fields/field_codec.h"  // fields::fieldsFromBytes and fields::putFields, for the callers that lay images
#include "fields/field_map.h"
#include "formats/archive_entry.h"
#include "platform/file_replace.h"
#include "platform/native_file.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace formats {
class SaveState;
}

namespace file {


// A state of a file that holds several (standalone bsnes's archive).
using StoredState = formats::ArchiveEntry;

struct ReadResult {
    fields::FieldValues values{};
    QString error;   // a message for the user, naming the file; empty on success
    QString notice;  // what the load did besides reading, for the user: a file put back; or empty
    std::optional<StoredState> state;  // an archive's: the state read
    // An archive of several states read with none chosen (refused, and no
    // field read): them, most recent first, to choose from.
    std::vector<StoredState> choices;
    bool ok() const { return error.isEmpty(); }
};

// Reads every field of a complete save state, and no other byte of it; of
// an archive of states, of the state `state` names, which must still be
// that very state.
[[nodiscard]] ReadResult readFields(const QString &path, const std::optional<StoredState> &state = std::nullopt);

// One save into one file: opened once, for reading and writing, and locked
// against other programs from the open to the end of the write. The file is
// closed when the write ends or the object goes away.
class SaveTarget final {
public:
    // An archive of states is saved into the state `state` names, which
    // must still be the one loaded.
    explicit SaveTarget(const QString &path, const std::optional<StoredState> &state = std::nullopt);
    ~SaveTarget();
    SaveTarget(const SaveTarget &) = delete;
    SaveTarget &operator=(const SaveTarget &) = delete;

    // The message that refuses the save (no such file, read-only, too short,
    // in use by another program...), or an empty string when it can go ahead.
    const QString &refusal() const { return refusal_; }
    // What opening the file did besides, for the user: a file put back; or empty.
    const QString &notice() const { return notice_; }

    // Puts the fields into the file with one positioned write of the bytes
    // they span, read back from the file just before, and syncs it (a
    // compressed file: rewrites it). Returns the message that reports a
    // failure, or an empty string once the new values are on the disk. Call
    // once, and only when refusal() is empty.
    [[nodiscard]] QString write(const fields::FieldValues &values);
    // An archive's state as the write left it, for the next save to know it by.
    const std::optional<StoredState> &state() const { return state_; }

private:
    void close();
    [[nodiscard]] QString rewrite(const fields::FieldValues &values);

    QString path_;
    std::optional<StoredState> state_;
    QString refusal_;
    QString notice_;
    platform::NativeFile file_;
    std::unique_ptr<formats::SaveState> format_;
    platform::ReplacePlan plan_;  // compressed files: where the rewritten copy goes
};

// Whether a save into `path` could go ahead now: the refusal, or an empty string.
[[nodiscard]] QString checkSaveTarget(const QString &path, const std::optional<StoredState> &state = std::nullopt);

// Opens, checks and writes in one go; the refusal or failure, or an empty string.
[[nodiscard]] QString writeFields(const QString &path, const fields::FieldValues &values,
                                  const std::optional<StoredState> &state = std::nullopt);

} // namespace file
