#pragma once
// What went wrong while loading or saving a save state, as facts: a kind,
// and the errno, sizes and byte counts that go with it. The I/O code returns
// it; fileMessage() alone puts it into words, so the sentences can be
// checked without a disk.

#include "platform/file_replace.h"
#include "platform/native_file.h"
#include "platform/system_error.h"

#include <QString>
#include <QtGlobal>

namespace file {

using platform::Purpose;
using platform::OpenRefusal;
using platform::ReplaceFailure;
using platform::ReplaceRefusal;
using platform::SystemError;

struct FileProblem {
    enum class Kind {
        None,
        Open,                // opening: why, and the error
        CannotRead,          // error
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
    OpenRefusal opening = OpenRefusal::None;
    SystemError error;
    qint64 size = 0;
    qint64 written = 0;
    bool overSizeLimit = false;  // the write would have crossed the file-size limit
    ReplaceRefusal refusal = ReplaceRefusal::None;
    ReplaceFailure failure;
    QString text;
    QString beside;  // a file beside it that the words name: what an earlier save left there

    bool ok() const { return kind == Kind::None; }
    static FileProblem of(Kind kind, SystemError error = {})
    {
        FileProblem problem;
        problem.kind = kind;
        problem.error = error;
        return problem;
    }
    static FileProblem opened(const platform::OpenFailure &failure)
    {
        FileProblem problem = of(failure.ok() ? Kind::None : Kind::Open, failure.error);
        problem.opening = failure.refusal;
        problem.beside = failure.putBack;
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

// What the user is told where a save that was stopped half way had left the
// file under the name `from` beside it, and opening it put it back.
QString putBackNotice(const QString &path, const QString &from);

} // namespace file
