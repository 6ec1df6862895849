#pragma once
// A save-state file opened by one load or one save and closed when it ends,
// locked against other programs meanwhile. Every call that reads or writes a
// user's file on disk goes through here or file_replace.h, with one
// implementation per system, chosen by the build.

#include "platform/system_error.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>

namespace platform {

// A load reads and takes a shared lock; a save reads, writes and takes an
// exclusive one, so that a load never sees a save half done.
enum class Purpose { Load, Save };

// Why a file could not be opened for a load or a save.
enum class OpenRefusal {
    None,
    NameNotText,         // the path holds bytes that are no UTF-8, so it names no file
    Missing,
    Folder,
    NotRegular,          // a device, a pipe, a socket
    FolderClosed,        // no permission to look into the folder it is in
    ReadDenied,
    ChangeDenied,
    ReadOnly,            // its write bit, or its read-only attribute, is set
    Immutable,
    ReadOnlyDisk,
    RunningProgram,
    CannotOpen,          // error
    CannotCheck,         // error: its kind and size could not be asked for
    CannotSetUp,         // error
    InUse,               // another program holds a lock, or has it open without sharing
    CannotLock,          // error
    Unreachable,         // error: the network place it is on does not answer
    LeftBeside,          // error: a save stopped half way left it under putBack, and it could not be put back
};

struct OpenFailure {
    OpenRefusal refusal = OpenRefusal::None;
    SystemError error;
    // The name beside the file that a save stopped half way had left it
    // under: put back before the file was opened, or, with LeftBeside, not.
    QString putBack;
    bool ok() const { return refusal == OpenRefusal::None; }
};

// Bytes moved by one read or write; `error` where the system refused.
struct Transfer {
    qint64 done = 0;
    SystemError error;
};

class NativeFile final {
public:
    NativeFile() = default;
    // Closes without a word: only a file that nothing was written to goes unclosed.
    ~NativeFile();
    NativeFile(NativeFile &&other) noexcept;
    NativeFile &operator=(NativeFile &&other) noexcept;
    NativeFile(const NativeFile &) = delete;
    NativeFile &operator=(const NativeFile &) = delete;

    // Opens an existing regular file and locks it, or says why not. Devices
    // and pipes are refused unopened; a save refuses a read-only file. Where
    // a save was stopped half way, the file is first put back as it was.
    static NativeFile open(const QString &path, Purpose purpose, OpenFailure &failure);

    bool isOpen() const { return handle_ != kClosed; }

    // The size the system gives for the open file.
    [[nodiscard]] SystemError size(qint64 &size) const;
    // Up to `length` bytes from `offset`, going on after partial reads:
    // fewer than asked mean the file ends there.
    [[nodiscard]] Transfer readAt(qint64 offset, char *out, qint64 length) const;
    // One positioned write; a short count without an error means it stopped
    // short (at the file-size limit, on a full disk).
    [[nodiscard]] Transfer writeAt(qint64 offset, const char *bytes, qint64 length) const;
    // The file's data on the disk, not just in the system's cache.
    [[nodiscard]] SystemError syncData() const;
    // Some network file systems report a failed write only here.
    [[nodiscard]] SystemError close();

    // The descriptor or HANDLE, for this system's implementation files.
    std::intptr_t handle() const { return handle_; }

private:
    static constexpr std::intptr_t kClosed = -1;  // also Windows' INVALID_HANDLE_VALUE
    explicit NativeFile(std::intptr_t handle) : handle_(handle) {}

    std::intptr_t handle_ = kClosed;
};

// Whether a write that would end at `end` crosses the file-size limit this
// program runs under (a limit writes stop short at, without an error).
bool pastFileSizeLimit(qint64 end);

} // namespace platform
