#include "file/save_state_file.h"

#include "fields/field_codec.h"
#include "file/file_problem.h"
#include "formats/byte_source.h"
#include "formats/save_state.h"
#include "platform/file_replace.h"
#include "platform/native_file.h"

#include <memory>

using namespace fields;

namespace file {

namespace {

// Where the run of the fields lies in a ZSNES save state.
constexpr int kZsnesRunStart = kZsnesWramOffset + kRunStart;
static_assert(kZsnesWramOffset == formats::kZsnesWram, "ZSNES keeps WRAM where the formats say");
// Within one page a write is never torn by a process killed in its middle.
static_assert(kZsnesRunStart / 4096 == (kMinimumFileSize - 1) / 4096, "the fields must lie in one 4 KiB page");

using Kind = FileProblem::Kind;
using platform::NativeFile;

// A write that stopped short without an error: the file-size limit cuts
// writes that cross it, here a write that would end at `end`.
FileProblem shortWrite(qint64 written, qint64 length, qint64 end)
{
    FileProblem problem = FileProblem::of(Kind::ShortWrite);
    problem.written = written;
    problem.size = length;
    problem.overSizeLimit = platform::pastFileSizeLimit(end);
    return problem;
}

NativeFile openLocked(const QString &path, Purpose purpose, FileProblem &problem, QString &notice)
{
    platform::OpenFailure failure;
    NativeFile file = NativeFile::open(path, purpose, failure);
    problem = FileProblem::opened(failure);
    if (failure.ok() && !failure.putBack.isEmpty())
        notice = putBackNotice(path, failure.putBack);
    return file;
}

// Reads the bytes the fields span in a ZSNES save state. A read that ends
// early shows a file too short, also where the size the system gives is wrong.
FileProblem readZsnesRun(const NativeFile &file, char *run)
{
    const platform::Transfer read = file.readAt(kZsnesRunStart, run, kRunLength);
    if (read.error.failed())
        return FileProblem::of(Kind::CannotRead, read.error);
    if (read.done < kRunLength) {
        FileProblem problem = FileProblem::of(Kind::TooShort);
        if (file.size(problem.size).failed())
            problem.size = kZsnesRunStart + read.done;
        return problem;
    }
    return {};
}

FileProblem readRun(const NativeFile &file, const formats::SaveState &state, char *run)
{
    return state.zsnes() ? readZsnesRun(file, run)
                         : FileProblem::worded(state.read(state.wram() + kRunStart, run, kRunLength));
}

// Puts back bytes of the run as they were and syncs them; true when both worked.
bool restore(const NativeFile &file, const QByteArray &old, qint64 runOffset)
{
    return file.writeAt(runOffset, old.constData(), old.size()).done == old.size() && !file.syncData().failed();
}

FileLeft left(bool restored) { return restored ? FileLeft::AsItWas : FileLeft::MaybeChanged; }

const StoredState *chosen(const std::optional<StoredState> &state) { return state ? &*state : nullptr; }

// Recognises the format of the file open as `path` and reads the run of its
// fields (of an archive of states, of the state `stored` names).
FileProblem locateAndRead(const NativeFile &file, const QString &path, const std::optional<StoredState> &stored,
                          formats::SaveState &state, char *run)
{
    qint64 size = 0;
    if (const SystemError error = file.size(size); error.failed())
        return FileProblem::of(Kind::CannotRead, error);
    state = formats::SaveState::open(file, size, path, chosen(stored));
    FileProblem problem = FileProblem::worded(state.problem());
    if (problem.ok())
        problem = readRun(file, state, run);
    return problem;
}

// Whether a rewritten copy could take the file's place and stay the same file.
FileProblem checkRewrite(const NativeFile &file, const QString &path, platform::ReplacePlan &plan)
{
    plan = platform::planReplace(file, path);
    if (plan.error.failed())
        return FileProblem::of(Kind::CannotRead, plan.error);
    if (plan.nameMoved)
        return FileProblem::of(Kind::ChangedWhileOpen);
    FileProblem problem;
    problem.refusal = plan.refusal;
    if (problem.refusal != ReplaceRefusal::None)
        problem.kind = Kind::RewriteRefused;
    problem.beside = plan.leftover;
    problem.error = plan.leftoverError;
    return problem;
}

} // namespace

ReadResult readFields(const QString &path, const std::optional<StoredState> &state)
{
    ReadResult result;
    FileProblem problem;
    NativeFile file = openLocked(path, Purpose::Load, problem, result.notice);
    if (!problem.ok()) {
        result.error = fileMessage(path, Purpose::Load, problem);
        return result;
    }
    formats::SaveState format;
    char run[kRunLength];
    problem = locateAndRead(file, path, state, format, run);
    // Only read from: nothing a failed close could lose.
    static_cast<void>(file.close());
    result.choices = format.choices();
    if (!problem.ok()) {
        result.error = fileMessage(path, Purpose::Load, problem);
        return result;
    }
    result.values = fieldsAt(run, kRunStart);
    if (const StoredState *read = format.entry())
        result.state = *read;
    return result;
}

SaveTarget::SaveTarget(const QString &path, const std::optional<StoredState> &state)
    : path_(path)
    , state_(state)
    , format_(std::make_unique<formats::SaveState>())
{
    FileProblem problem;
    file_ = openLocked(path, Purpose::Save, problem, notice_);
    if (problem.ok()) {
        char run[kRunLength];
        problem = locateAndRead(file_, path, state_, *format_, run);
        if (problem.ok() && format_->compressed())
            problem = checkRewrite(file_, path, plan_);
        if (!problem.ok())
            close();
    }
    if (!problem.ok())
        refusal_ = fileMessage(path, Purpose::Save, problem);
}

SaveTarget::~SaveTarget()
{
    close();
}

void SaveTarget::close()
{
    // Nothing was written, or a failure is being reported already.
    static_cast<void>(file_.close());
}

QString SaveTarget::write(const FieldValues &values)
{
    if (!file_.isOpen())
        return refusal_.isEmpty() ? fileMessage(path_, Purpose::Save, FileProblem::of(Kind::NoLongerOpen)) : refusal_;
    if (format_->compressed())
        return rewrite(values);

    // Read again at the last moment, under the lock: bytes between the fields stay as they are now.
    QByteArray before(kRunLength, Qt::Uninitialized);
    FileProblem problem = readRun(file_, *format_, before.data());
    if (!problem.ok()) {
        close();
        return fileMessage(path_, Purpose::Save, problem, FileLeft::AsItWas);
    }
    QByteArray after = before;
    putFieldsAt(after.data(), kRunStart, values);

    const qint64 at = format_->wram() + kRunStart;
    const platform::Transfer written = file_.writeAt(at, after.constData(), kRunLength);
    if (written.done != kRunLength) {
        problem = written.error.failed() ? FileProblem::of(Kind::WriteFailed, written.error)
                                         : shortWrite(written.done, kRunLength, at + kRunLength);
        const bool restored = written.done == 0 || restore(file_, before.left(int(written.done)), at);
        close();
        return fileMessage(path_, Purpose::Save, problem, left(restored));
    }
    if (const SystemError error = file_.syncData(); error.failed()) {
        const bool restored = restore(file_, before, at);
        close();
        return fileMessage(path_, Purpose::Save, FileProblem::of(Kind::WriteFailed, error), left(restored));
    }
    if (const SystemError error = file_.close(); error.failed())
        return fileMessage(path_, Purpose::Save, FileProblem::of(Kind::WriteFailed, error), FileLeft::MaybeChanged);
    return {};
}

QString SaveTarget::rewrite(const FieldValues &values)
{
    // Read again at the last moment, under the lock, as the in-place save
    // reads again; walked again only where another program changed it.
    bool same = false;
    FileProblem problem = FileProblem::worded(format_->unchanged(file_, same));
    formats::SaveState changed;
    const formats::SaveState &now = same ? *format_ : changed;
    QByteArray run(kRunLength, Qt::Uninitialized);
    if (problem.ok())
        problem = same ? readRun(file_, *format_, run.data()) : locateAndRead(file_, path_, state_, changed, run.data());
    if (problem.ok() && !now.compressed())
        problem = FileProblem::of(Kind::ChangedWhileOpen);
    // A link made or a mode changed since the check would make the rename lose it.
    if (problem.ok())
        problem = checkRewrite(file_, path_, plan_);
    QByteArray file;
    if (problem.ok()) {
        putFieldsAt(run.data(), kRunStart, values);
        problem = FileProblem::worded(now.rewritten(now.wram() + kRunStart, run, file));
    }
    if (!problem.ok()) {
        close();
        return fileMessage(path_, Purpose::Save, problem, FileLeft::AsItWas);
    }
    problem.failure = platform::replaceFile(file_, plan_, file);
    close();  // only now: the locks held the old file until the new one took its place
    if (problem.failure.ok()) {
        if (now.entry())
            state_ = now.entryIn(file);
        return {};
    }
    problem.kind = Kind::ReplaceFailed;
    problem.size = file.size();
    return fileMessage(path_, Purpose::Save, problem, left(!problem.failure.fileReplaced()));
}

QString checkSaveTarget(const QString &path, const std::optional<StoredState> &state)
{
    return SaveTarget(path, state).refusal();
}

QString writeFields(const QString &path, const FieldValues &values, const std::optional<StoredState> &state)
{
    SaveTarget target(path, state);
    if (!target.refusal().isEmpty())
        return target.refusal();
    return target.write(values);
}

} // namespace file
