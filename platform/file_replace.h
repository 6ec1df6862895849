#pragma once
// Replacing a file by a rewritten copy that is the same file to its user:
// written beside it under a hidden name no emulator takes for a save state,
// synced, given what the system keeps of the original (owner, group, mode,
// ACL, extended attributes; on Windows its attributes, ACL and streams), and
// put in its place; killed at any instant, the file is wholly old or wholly
// new, or (on Windows, where the replacement takes more than one step) the
// old file waits beside it for the next load or save to put it back.

#include "platform/native_file.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Prefix of the temporary file; no save-state name of any emulator starts so.
inline constexpr char kReplacementPrefix[] = ".thalorim-editor-";

// What keeps a replacement from giving the same file back.
enum class ReplaceRefusal {
    None,
    HardLinks,       // other names would keep the old content
    Owner,           // the copy could not be given the file's owner or group
    Folder,          // no new file may be created in the folder
    FolderKeeps,     // the file may not be removed or renamed there (no delete access)
    InUse,           // another program has it open without letting it be replaced
    OwnPermissions,  // its permissions are its own, and the copy could not be given them
    Leftover,        // a file an earlier save left beside it cannot be removed
};

// Where the copy goes, found while the file is open and locked.
struct ReplacePlan {
    QString target;              // the file's path with links resolved: what is replaced
    SystemError error;           // the file or its name could not be looked at
    bool nameMoved = false;      // the name no longer leads to the open file
    ReplaceRefusal refusal = ReplaceRefusal::None;
    QString leftover;            // Leftover: its path
    SystemError leftoverError;   // Leftover: why it cannot be removed
    // Its permissions all come from its folder, as the copy's will: the
    // replacement need not, and on a network share with Change permission
    // may not, write them.
    bool permissionsInherited = false;
    bool ok() const { return !error.failed() && !nameMoved && refusal == ReplaceRefusal::None; }
};

// Whether a copy written beside the file open as `file` under `path` could
// take its place and stay the same file.
[[nodiscard]] ReplacePlan planReplace(const NativeFile &file, const QString &path);

struct ReplaceFailure {
    enum Step {
        None, Create, Write, Owner, Mode, Attributes, Attribute, FileAttributes, Sync, Close, Rename, FolderSync,
        OldKept,  // the new file took the place; the old one stays beside it, under leftBeside
    };
    Step step = None;
    SystemError error;     // none with Write: the write stopped short
    QByteArray attribute;  // Attribute: the extended attribute that could not be copied
    // Rename: the old file left its name, and could not be given it back; it is here.
    QString movedTo;
    SystemError moveBackError;
    // Rename: the old file is at no name this save knows of, so the new copy is kept, under leftBeside.
    bool lost = false;
    // A file the save made that could not be removed from beside the file.
    QString leftBeside;
    SystemError leftError;
    bool ok() const { return step == None; }
    // Only these come after the file took its place.
    bool fileReplaced() const { return step == FolderSync || step == OldKept; }
};

// Puts `bytes` in place of the file open as `file`, as `plan` found it.
// Every failure before the replacement removes the temporary file, or names
// it where it cannot be removed; no file that may hold the only copy of the
// old or the new save is ever removed.
[[nodiscard]] ReplaceFailure replaceFile(const NativeFile &file, const ReplacePlan &plan, const QByteArray &bytes);

} // namespace platform
