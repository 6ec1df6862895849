#pragma once
// Replacing a file by a rewritten copy that is the same file to its user:
// written beside it under a hidden name no emulator takes for a save state,
// synced, given what the system keeps of the original (owner, group, mode,
// ACL, extended attributes; on Windows its attributes, ACL and streams), and
// put in its place in one step; killed at any instant, the file is wholly old
// or wholly new.

#include "platform/native_file.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Prefix of the temporary file; no save-state name of any emulator starts so.
inline constexpr char kReplacementPrefix[] = ".thalorim-editor-";

// What keeps a replacement from giving the same file back.
enum class ReplaceRefusal {
    None,
    HardLinks,  // other names would keep the old content
    Owner,      // the copy could not be given the file's owner or group
    Folder,     // no new file may be created in the folder
};

// Where the copy goes, found while the file is open and locked.
struct ReplacePlan {
    QString target;              // the file's path with links resolved: what is replaced
    SystemError error;           // the file or its name could not be looked at
    bool nameMoved = false;      // the name no longer leads to the open file
    ReplaceRefusal refusal = ReplaceRefusal::None;
    bool ok() const { return !error.failed() && !nameMoved && refusal == ReplaceRefusal::None; }
};

// Whether a copy written beside the file open as `file` under `path` could
// take its place and stay the same file.
[[nodiscard]] ReplacePlan planReplace(const NativeFile &file, const QString &path);

struct ReplaceFailure {
    enum Step { None, Create, Write, Owner, Mode, Attributes, Attribute, Sync, Close, Rename, FolderSync };
    Step step = None;
    SystemError error;     // none with Write: the write stopped short
    QByteArray attribute;  // Attribute: the extended attribute that could not be copied
    bool ok() const { return step == None; }
    // Only a failure to sync the folder comes after the file took its place.
    bool fileReplaced() const { return step == FolderSync; }
};

// Puts `bytes` in place of the file open as `file`, as `plan` found it.
// Every failure before the replacement removes the temporary file.
[[nodiscard]] ReplaceFailure replaceFile(const NativeFile &file, const ReplacePlan &plan, const QByteArray &bytes);

} // namespace platform
