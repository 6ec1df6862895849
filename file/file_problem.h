#pragma once
// What went wrong while loading or saving a save state, as facts: a kind,
// and the errno, sizes and byte counts that go with it. The I/O code returns
// it; fileMessage() alone puts it into words, so the sentences can be
// checked without a disk.

#include "file/file_replace.h"

#include <QString>
#include <QtGlobal>

namespace savestate {

enum class Purpose { Load, Save };

struct FileProblem {
    enum class Kind {
        None,
        NameNotText,         // the path holds bytes that are no UTF-8, so it names no file
        Missing,
        Folder,
        NotRegular,          // a device, a pipe, a socket
        FolderClosed,        // no permission to look into the folder it is in
        ReadDenied,
        ChangeDenied,
        ReadOnly,            // its write bit is off
        Immutable,
        ReadOnlyDisk,
        RunningProgram,
        CannotOpen,          // error
        CannotRead,          // error
        CannotCheck,         // error: fstat failed
        CannotSetUp,         // error: fcntl failed
        InUse,               // another program holds a lock
        CannotLock,          // error
        TooShort,            // size: the file's size (reading ended early where it is long enough)
        WriteFailed,         // error
        ShortWrite,          // written of size bytes, overSizeLimit
        NoLongerOpen,
        ChangedWhileOpen,
        RewriteRefused,      // refusal
        ReplaceFailed,       // failure, size of the new file
        Format,              // text: the format's reader words its own findings
    };

    Kind kind = Kind::None;
    int error = 0;
    qint64 size = 0;
    qint64 written = 0;
    bool overSizeLimit = false;  // the write would have crossed the file-size limit
    ReplaceRefusal refusal = ReplaceRefusal::None;
    ReplaceFailure failure;
    QString text;

    bool ok() const { return kind == Kind::None; }
    static FileProblem of(Kind kind, int error = 0)
    {
        FileProblem problem;
        problem.kind = kind;
        problem.error = error;
        return problem;
    }
    // A format's own words; empty words are no problem.
    static FileProblem worded(const QString &text);
};

// Where a failed write left the file.
enum class FileLeft { Untouched, AsItWas, MaybeChanged };

// The message for the user: what could not be done to which file, why, and
// after a failed write whether the file is as it was.
QString fileMessage(const QString &path, Purpose purpose, const FileProblem &problem,
                    FileLeft left = FileLeft::Untouched);

} // namespace savestate
