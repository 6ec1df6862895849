#pragma once
// Replacing a file by a rewritten copy that is the same file to its user:
// written beside it under a hidden name no emulator takes for a save state,
// synced, given the original's owner, group, mode, ACL and extended
// attributes where it has not got them already, and renamed over it; then
// the folder is synced. Killed at any instant, the file is wholly old or
// wholly new.

#include <QByteArray>

#include <sys/stat.h>

namespace savestate {

// Prefix of the temporary file; no save-state name of any emulator starts so.
inline constexpr char kReplacementPrefix[] = ".thalorim-editor-";

// What keeps a rename from giving the same file back.
enum class ReplaceRefusal {
    None,
    HardLinks,  // other names would keep the old content
    Owner,      // the copy could not be given the file's owner or group
    Folder,     // no new file may be created in the folder
};

// `name` is the file's real path, symbolic links resolved; `st` its status.
[[nodiscard]] ReplaceRefusal replaceRefusal(const QByteArray &name, const struct stat &st);

struct ReplaceFailure {
    enum Step { None, Create, Write, Owner, Mode, Attribute, Sync, Close, Rename, FolderSync };
    Step step = None;
    int error = 0;         // errno; 0 with Write: the write stopped short
    QByteArray attribute;  // the extended attribute that could not be copied
    bool ok() const { return step == None; }
    // Only a failure to sync the folder comes after the rename.
    bool fileReplaced() const { return step == FolderSync; }
};

// Puts `bytes` in place of the file `name`, open as `fd` with status `st`.
// Every failure before the rename removes the temporary file.
[[nodiscard]] ReplaceFailure replaceFile(int fd, const struct stat &st, const QByteArray &name, const QByteArray &bytes);

} // namespace savestate
