#include "platform/native_file.h"

#include "platform/windows/beside_file.h"
#include "platform/windows/brief_hold.h"
#include "platform/windows/file_calls.h"
#include "platform/windows/wide_path.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace platform {

namespace {

HANDLE handleOf(const NativeFile &file) { return reinterpret_cast<HANDLE>(file.handle()); }

OpenFailure refused(OpenRefusal refusal, DWORD error = 0) { return {refusal, {int(error)}, {}}; }

bool lockedByAnother(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// Why CreateFileW refused the path; `attributes` as they were looked up before.
OpenFailure openProblem(DWORD error, DWORD attributes, Purpose purpose)
{
    const bool saving = purpose == Purpose::Save;
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return refused(OpenRefusal::Missing);
    case ERROR_ACCESS_DENIED:
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return refused(OpenRefusal::Folder);
        if (!saving)
            return refused(OpenRefusal::ReadDenied);
        return refused(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)
                           ? OpenRefusal::ReadOnly
                           : OpenRefusal::ChangeDenied);
    case ERROR_WRITE_PROTECT:
        return refused(OpenRefusal::ReadOnlyDisk);
    default:
        break;
    }
    if (lockedByAnother(error))
        return refused(OpenRefusal::InUse);
    if (causeOf({int(error)}) == Cause::Unreachable)
        return refused(OpenRefusal::Unreachable, error);
    return refused(OpenRefusal::CannotOpen, error);
}

// Byte-range locks are mandatory on Windows: another program's lock makes
// reads and writes over it fail, and ours keeps a save whole for others.
OpenFailure takeLock(HANDLE file, Purpose purpose)
{
    const DWORD kind = (purpose == Purpose::Save ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
    if (waitingOutBriefHolds([&] {
            OVERLAPPED whole{};
            return fileCalls().lockFile(file, kind, 0, MAXDWORD, MAXDWORD, &whole);
        }))
        return {};
    const DWORD error = ::GetLastError();
    if (lockedByAnother(error))
        return refused(OpenRefusal::InUse);
    // A file system that cannot lock: no other program can hold a lock there either.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
        return {};
    return refused(OpenRefusal::CannotLock, error);
}

// The OVERLAPPED that makes ReadFile and WriteFile work at `offset`.
OVERLAPPED at(qint64 offset)
{
    OVERLAPPED position{};
    position.Offset = DWORD(quint64(offset) & 0xFFFFFFFFu);
    position.OffsetHigh = DWORD(quint64(offset) >> 32);
    return position;
}

DWORD chunk(qint64 length) { return DWORD(qMin<qint64>(length, 1 << 30)); }

} // namespace

NativeFile::~NativeFile()
{
    if (isOpen())
        ::CloseHandle(handleOf(*this));
}

NativeFile::NativeFile(NativeFile &&other) noexcept : handle_(other.handle_)
{
    other.handle_ = kClosed;
}

NativeFile &NativeFile::operator=(NativeFile &&other) noexcept
{
    if (this != &other) {
        if (isOpen())
            ::CloseHandle(handleOf(*this));
        handle_ = other.handle_;
        other.handle_ = kClosed;
    }
    return *this;
}

NativeFile NativeFile::open(const QString &path, Purpose purpose, OpenFailure &failure)
{
    const std::wstring name = widePath(path);
    if (namesDevice(name)) {
        failure = refused(OpenRefusal::NotRegular);
        return {};
    }
    DWORD attributes = ::GetFileAttributesW(name.c_str());
    QString putBack;
    if (attributes == INVALID_FILE_ATTRIBUTES && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
        const PutBack back = putBackInterrupted(name);
        if (back.found) {
            putBack = QFileInfo(path).absoluteDir().filePath(QString::fromStdWString(back.from).section(QLatin1Char('\\'), -1));
            if (back.error != ERROR_SUCCESS) {
                failure = {OpenRefusal::LeftBeside, {int(back.error)}, putBack};
                return {};
            }
            attributes = ::GetFileAttributesW(name.c_str());
        }
    }
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            failure = refused(OpenRefusal::Folder);
            return {};
        }
        // The read-only attribute is Windows' own "do not change this file".
        if (purpose == Purpose::Save && (attributes & FILE_ATTRIBUTE_READONLY)) {
            failure = refused(OpenRefusal::ReadOnly);
            return {};
        }
    }
    // Shared for reading, writing and deleting, so that an emulator may save
    // or replace the file while the editor shows it; nothing stays open between a load and a save.
    const DWORD access = GENERIC_READ | (purpose == Purpose::Save ? GENERIC_WRITE : 0);
    HANDLE handle = INVALID_HANDLE_VALUE;
    const bool opened = waitingOutBriefHolds([&] {
        handle = fileCalls().createFile(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    });
    if (!opened) {
        failure = openProblem(::GetLastError(), attributes, purpose);
        failure.putBack = putBack;
        return {};
    }
    NativeFile file(reinterpret_cast<std::intptr_t>(handle));
    failure = {};
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        failure = refused(OpenRefusal::NotRegular);
    if (failure.ok())
        failure = takeLock(handle, purpose);
    failure.putBack = putBack;
    if (!failure.ok())
        return {};
    return file;
}

SystemError NativeFile::size(qint64 &size) const
{
    LARGE_INTEGER value{};
    if (!::GetFileSizeEx(handleOf(*this), &value))
        return {int(::GetLastError())};
    size = qint64(value.QuadPart);
    return {};
}

Transfer NativeFile::readAt(qint64 offset, char *out, qint64 length) const
{
    Transfer result;
    while (result.done < length) {
        OVERLAPPED position = at(offset + result.done);
        DWORD got = 0;
        if (!::ReadFile(handleOf(*this), out + result.done, chunk(length - result.done), &got, &position)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_HANDLE_EOF)
                result.error = {int(error)};
            break;
        }
        if (got == 0)
            break;
        result.done += got;
    }
    return result;
}

Transfer NativeFile::writeAt(qint64 offset, const char *bytes, qint64 length) const
{
    OVERLAPPED position = at(offset);
    DWORD written = 0;
    if (!::WriteFile(handleOf(*this), bytes, chunk(length), &written, &position))
        return {qint64(written), {int(::GetLastError())}};
    return {qint64(written), {}};
}

SystemError NativeFile::syncData() const
{
    return {::FlushFileBuffers(handleOf(*this)) ? 0 : int(::GetLastError())};
}

SystemError NativeFile::close()
{
    if (!isOpen())
        return {};
    const HANDLE handle = handleOf(*this);
    handle_ = kClosed;
    return {::CloseHandle(handle) ? 0 : int(::GetLastError())};
}

bool pastFileSizeLimit(qint64)
{
    return false;  // Windows sets no limit on the size of a process's files
}

} // namespace platform
