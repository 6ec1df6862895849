/*
 * Turns a FileProblem, the facts a failed load or save brings back, into the message the user
 * reads. fileMessage() chooses the frame by purpose, why() chooses the reason by kind and hands
 * the larger kinds on to a helper of their own, and fileMessage() then appends what became of the
 * file. Reasons are clauses without a full stop, since the frame puts a colon before them and the
 * full stop after. No state is kept between calls; the caller has to fill in the fields that
 * belong to the kind it sets.
 */
#include "file/file_problem.h"

#include "base/grouped.h"
#include "formats/byte_source.h"
#include "fields/field_map.h"

#include <QDir>

using namespace fields;

namespace file {

namespace {

QString quoted(const QString &path) { return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"'); }

QString words(SystemError error) { return platform::describe(error); }

// `size` is what the system gave for the file, or, where that failed, how far reading got.
QString tooShort(qint64 size)
{
    // From the minimum upwards the sentence below would contradict itself, calling a file too
    // short while giving a size that is long enough.
    if (size >= kMinimumFileSize) {
        // The size claimed more than reading found: the file shrank, or the system misreports it.
        return QStringLiteral("it ends too soon for a save state (at least %1 bytes)")
            .arg(base::grouped(kMinimumFileSize));
    }
    // A size of 1 gives "only 1 byte long", 0 gives "only 0 bytes long".
    return QStringLiteral("it is only %1 %2 long, too short for a save state (at least %3 bytes)")
        .arg(base::grouped(size), size == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"),
             base::grouped(kMinimumFileSize));
}

// Shared by opening, reading, writing and renaming, so a lost connection brings the same advice at
// whichever of these steps it shows.
QString unreachable(SystemError error)
{
    return QStringLiteral("the network place it is on cannot be reached (%1); check the connection, "
                          "or wake the computer or drive that shares it, and try again")
        .arg(words(error));
}

// Causes the user can act on get a sentence of their own; other errors keep the system's words.
// Failed replacements come here too, where the step that failed matters less than the cause.
QString writeProblem(SystemError error)
{
    // Without a default label, a compiler that warns about unhandled enumerators points here when
    // a cause is added.
    switch (platform::causeOf(error)) {
    case platform::Cause::DiskFull:
        return QStringLiteral("the disk is full");
    case platform::Cause::QuotaUsedUp:
        return QStringLiteral("your disk quota is used up");
    case platform::Cause::FileTooLarge:
        return QStringLiteral("the file reaches beyond the file-size limit this program runs under");
    case platform::Cause::DeviceError:
        return QStringLiteral("the disk reported an error (%1)").arg(words(error));
    case platform::Cause::Unreachable:
        return unreachable(error);
    case platform::Cause::Other:
        break;
    }
    return words(error);
}

// Where the limit is to blame, an error is made from the cause so that the wording stays in
// writeProblem() alone. This relies on causeOf() giving FileTooLarge back for what errorOf() made
// of it.
QString shortWrite(qint64 written, qint64 length, bool overSizeLimit)
{
    // The file-size limit cuts writes that cross it short, without an error.
    if (overSizeLimit)
        return writeProblem(platform::errorOf(platform::Cause::FileTooLarge));
    // With 100 written of 400 this reads "only 100 of 400 bytes could be written". Chained arg()
    // calls do here because the first puts in digits, never a % that the second could take for its
    // place.
    return QStringLiteral("only %1 of %2 bytes could be written").arg(written).arg(length);
}

// A compressed save state is saved as a new file put in the old one's place.
QString rewriteNeeds() { return QStringLiteral("a compressed save state is saved as a new file put in its place"); }

// rewriteNeeds() is set into the middle of these sentences and must stay a clause that "which" or
// a semicolon can follow: its last word, "place", leads straight into "which would belong to you".
QString rewriteRefused(const FileProblem &p)
{
    switch (p.refusal) {
    case ReplaceRefusal::HardLinks:
        return QStringLiteral("it has more than one name (hard links), and %1, which only this name would show; "
                              "copy it to a file of its own and save that").arg(rewriteNeeds());
    case ReplaceRefusal::Owner:
        return QStringLiteral("it belongs to another user or group, and %1, which would belong to you; "
                              "save it as the file's owner").arg(rewriteNeeds());
    case ReplaceRefusal::Folder:
        return QStringLiteral("you may not create files in the folder it is in, and %1; "
                              "allow new files there, or move the file to a folder of yours").arg(rewriteNeeds());
    case ReplaceRefusal::FolderKeeps:
        return QStringLiteral("you may not remove or rename files in the folder it is in, and %1; "
                              "allow that there, or move the file to a folder of yours").arg(rewriteNeeds());
    // No word about the new file here: the user only has to close the other program, as with
    // OpenRefusal::InUse.
    case ReplaceRefusal::InUse:
        return QStringLiteral("another program is using the file; close it there and try again");
    case ReplaceRefusal::OwnPermissions:
        return QStringLiteral("it has permissions of its own, not its folder's, and %1, which must be given them, "
                              "and you may not change permissions there (a network share allows that with "
                              "Full Control, not with Change); ask for Full Control of the share, or copy the "
                              "file to a folder of yours").arg(rewriteNeeds());
    // The one refusal that needs more than its enumerator: checkRewrite() puts the leftover's name
    // in `beside` and the reason it stays in `error`.
    case ReplaceRefusal::Leftover:
        return QStringLiteral("a file an earlier save left beside it, %1, cannot be removed (%2); "
                              "delete it and try again").arg(quoted(p.beside), words(p.error));
    case ReplaceRefusal::None:
        break;
    }
    return {};
}

// `size` is the length of the new file, not of the old one, and matters only for a write that
// stopped without an error.
QString replaceFailed(const ReplaceFailure &failure, qint64 size)
{
    const QString why = words(failure.error);
    switch (failure.step) {
    // A full disk or quota is named as such, since "cannot be created beside it" would send the
    // user looking at the folder instead.
    case ReplaceFailure::Create:
        if (platform::causeOf(failure.error) == platform::Cause::DiskFull
            || platform::causeOf(failure.error) == platform::Cause::QuotaUsedUp)
            return writeProblem(failure.error);
        return QStringLiteral("a new file cannot be created beside it (%1)").arg(why);
    case ReplaceFailure::Write:
        return failure.error.failed() ? writeProblem(failure.error) : shortWrite(0, size, false);
    case ReplaceFailure::Owner:
        return QStringLiteral("the new file cannot be given the file's owner (%1)").arg(why);
    case ReplaceFailure::Mode:
        return QStringLiteral("the new file cannot be given the file's permissions (%1)").arg(why);
    case ReplaceFailure::Attributes:
        return QStringLiteral("the file's extended attributes cannot be read (%1)").arg(why);
    // The attribute's name comes as raw bytes from the system, hence the conversion from the local
    // encoding.
    case ReplaceFailure::Attribute:
        return QStringLiteral("the new file cannot be given the extended attribute %1 (%2)")
            .arg(QString::fromLocal8Bit(failure.attribute), why);
    case ReplaceFailure::FileAttributes:
        return QStringLiteral("the new file cannot be given the file's attributes (%1)").arg(why);
    // Systems may hold back a write error until the data is synced or the file closed, so both
    // steps are worded as failed writes.
    case ReplaceFailure::Sync:
    case ReplaceFailure::Close:
        return writeProblem(failure.error);
    case ReplaceFailure::Rename:
        if (platform::causeOf(failure.error) == platform::Cause::Unreachable)
            return unreachable(failure.error);
        return QStringLiteral("the new file cannot be put in its place (%1)").arg(why);
    case ReplaceFailure::FolderSync:
        return QStringLiteral("the folder it is in could not be synced to the disk (%1)").arg(why);
    case ReplaceFailure::OldKept:  // a save, worded by fileMessage()
    case ReplaceFailure::None:
        break;
    }
    return why;
}

// The purpose changes just two of the sentences, those for a missing file and for one that cannot
// be opened.
QString openRefused(const FileProblem &p, Purpose purpose)
{
    const bool saving = purpose == Purpose::Save;
    switch (p.opening) {
    case OpenRefusal::None:
        break;
    case OpenRefusal::NameNotText:
        return QStringLiteral("its name cannot be read (it is not valid UTF-8 text); rename the file and try again");
    case OpenRefusal::Missing:
        return saving ? QStringLiteral("the file no longer exists") : QStringLiteral("the file does not exist");
    case OpenRefusal::Folder:
        return QStringLiteral("it is a folder, not a file");
    case OpenRefusal::NotRegular:
        return QStringLiteral("it is not a regular file");
    case OpenRefusal::FolderClosed:
        return QStringLiteral("you do not have permission to open the folder it is in");
    case OpenRefusal::ReadDenied:
        return QStringLiteral("you do not have permission to read it");
    case OpenRefusal::ChangeDenied:
        return QStringLiteral("you do not have permission to change it");
    case OpenRefusal::ReadOnly:
        return QStringLiteral("the file is read-only");
    case OpenRefusal::Immutable:
        return QStringLiteral("the system protects it against changes (it may be marked immutable or append-only)");
    case OpenRefusal::ReadOnlyDisk:
        return QStringLiteral("the disk or folder it is on is read-only");
    case OpenRefusal::RunningProgram:
        return QStringLiteral("it is a program that is running");
    // For a load the words are those of a failed read, the same as why() gives for
    // Kind::CannotRead.
    case OpenRefusal::CannotOpen:
        return saving ? QStringLiteral("it cannot be opened for reading and writing (%1)").arg(words(p.error))
                      : formats::cannotRead(p.error);
    case OpenRefusal::CannotCheck:
        return QStringLiteral("its kind and size cannot be checked (%1)").arg(words(p.error));
    case OpenRefusal::CannotSetUp:
        return QStringLiteral("the system refused to set up the opened file (%1)").arg(words(p.error));
    case OpenRefusal::InUse:
        return QStringLiteral("another program is using the file; close it there and try again");
    case OpenRefusal::CannotLock:
        return QStringLiteral("it cannot be locked against other programs (%1)").arg(words(p.error));
    case OpenRefusal::Unreachable:
        return unreachable(p.error);
    // opened() fills `beside` from the failure's putBack. With a refusal it names where the file
    // still lies; after a successful opening the same field leads to putBackNotice() instead.
    case OpenRefusal::LeftBeside:
        return QStringLiteral("a save that was stopped half way left it under the name %1 beside it, and it cannot "
                              "be given its own name back (%2); rename it yourself")
            .arg(quoted(p.beside), words(p.error));
    }
    return {};
}

// Reads only the fields that go with the kind, so a wrong kind hides facts that were filled in.
// Kind::None gives an empty reason.
QString why(const FileProblem &p, Purpose purpose)
{
    using Kind = FileProblem::Kind;
    switch (p.kind) {
    case Kind::None:
        break;
    case Kind::Open:
        return openRefused(p, purpose);
    // The network case is taken out first, because formats::cannotRead() is handed the bare error
    // and the advice about the connection stands in unreachable().
    case Kind::CannotRead:
        if (platform::causeOf(p.error) == platform::Cause::Unreachable)
            return unreachable(p.error);
        return formats::cannotRead(p.error);
    case Kind::TooShort:
        return tooShort(p.size);
    case Kind::WriteFailed:
        return writeProblem(p.error);
    case Kind::ShortWrite:
        return shortWrite(p.written, p.size, p.overSizeLimit);
    case Kind::NoLongerOpen:
        return QStringLiteral("the file is no longer open");
    case Kind::ChangedWhileOpen:
        return QStringLiteral("it changed while it was open; load it again");
    case Kind::RewriteRefused:
        return rewriteRefused(p);
    case Kind::ReplaceFailed:
        return replaceFailed(p.failure, p.size);
    // Taken over unchanged, so a format's words must fit after "Could not load ...: " and bring no
    // full stop of their own.
    case Kind::Format:
        return p.text;
    }
    return {};
}

} // namespace

// Empty text leaves the kind at None and ok() true, which lets callers pass on a reader's result
// without testing it first.
FileProblem FileProblem::worded(const QString &text)
{
    FileProblem problem;
    if (!text.isEmpty()) {
        problem.kind = Kind::Format;
        problem.text = text;
    }
    return problem;
}

// Meant for a problem that is not ok(): with Kind::None the reason is empty and the message would
// end in ": .".
QString fileMessage(const QString &path, Purpose purpose, const FileProblem &problem, FileLeft left)
{
    const ReplaceFailure &failure = problem.failure;
    // `failure` holds facts only for this kind, so each use of it below is guarded by this flag.
    const bool replacing = problem.kind == FileProblem::Kind::ReplaceFailed;
    // Tested before the frame is built, because here the save worked and "Could not save" would be
    // untrue. `left` plays no part.
    if (replacing && failure.step == ReplaceFailure::OldKept) {
        return QStringLiteral("Saved %1, but the old file stays beside it as %2: it cannot be removed (%3). "
                              "The next save removes it, or delete it yourself.")
            .arg(quoted(path), quoted(failure.leftBeside), words(failure.leftError));
    }
    // Both places are filled by one arg() call. Chained calls would search the inserted path
    // again, and a file named "a%2.zst" would get the reason put inside its name.
    QString message = (purpose == Purpose::Save ? QStringLiteral("Could not save %1: %2.")
                                                : QStringLiteral("Could not load %1: %2."))
                          .arg(quoted(path), why(problem, purpose));
    // Returns early because the new file beside it now holds the saved values; the last sentence
    // below would call that same file unfinished and tell the user to delete it.
    if (replacing && failure.lost) {
        message += QStringLiteral(" The file is no longer under its name, and where it went is not known; "
                                  "the new file, with the values you saved, stays beside it as %1.")
                       .arg(quoted(failure.leftBeside));
        return message;
    }
    // Takes precedence over `left`: the content may be as it was, but "left as it was" would hide
    // that the name has changed.
    if (replacing && !failure.movedTo.isEmpty()) {
        message += QStringLiteral(" The file, as it was, is now named %1 beside it: it cannot be given its own name "
                                  "back (%2). The next load or save of it puts it back, or rename it yourself.")
                       .arg(quoted(failure.movedTo), words(failure.moveBackError));
    } else if (left == FileLeft::AsItWas) {
        message += QStringLiteral(" The file was left as it was.");
    } else if (left == FileLeft::MaybeChanged) {
        // FileLeft::Untouched, the default, matches neither branch and adds nothing, as for loads
        // and for saves refused before writing.
        message += QStringLiteral(" The file may have been changed; load it again to check it.");
    }
    // Can follow any of the sentences above, since a temporary file may stay behind whether or not
    // the old file kept its name.
    if (replacing && !failure.leftBeside.isEmpty()) {
        message += QStringLiteral(" The unfinished new file %1 beside it cannot be removed (%2); delete it.")
                       .arg(quoted(failure.leftBeside), words(failure.leftError));
    }
    return message;
}

// Goes with a successful opening, not a failure: openLocked() asks for it when the file opened and
// putBack names where it had lain.
QString putBackNotice(const QString &path, const QString &from)
{
    return QStringLiteral("%1 was put back from %2 beside it, where a save that was stopped half way had left it: "
                          "it holds the file as it was before that save.")
        .arg(quoted(path), quoted(from));
}

} // namespace file
