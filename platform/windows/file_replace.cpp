#include "platform/file_replace.h"

#include "platform/windows/wide_path.h"

#include <QRandomGenerator>

#include <windows.h>

namespace platform {

namespace {

HANDLE handleOf(const NativeFile &file) { return reinterpret_cast<HANDLE>(file.handle()); }

// The attributes SetFileAttributesW sets; the others follow the file system's own doing.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED
                                      | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM
                                      | FILE_ATTRIBUTE_TEMPORARY;

SystemError lastError() { return {int(::GetLastError())}; }

ReplaceFailure failed(ReplaceFailure::Step step, SystemError error = lastError()) { return {step, error, {}}; }

bool sameFile(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh
           && a.nFileIndexLow == b.nFileIndexLow;
}

std::wstring folderOf(const std::wstring &name)
{
    const std::size_t slash = name.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring(L".") : name.substr(0, slash);
}

// The hidden name beside the file, made anew until it names no file yet.
HANDLE createBeside(const std::wstring &target, std::wstring &temp)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 16; ++attempt) {
        QString suffix;
        for (int i = 0; i < 6; ++i)
            suffix += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
        temp = folderOf(target) + L"\\" + (QLatin1String(kReplacementPrefix) + suffix).toStdWString();
        // CREATE_NEW: never a file that someone else put there.
        const HANDLE out = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (out != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS)
            return out;
    }
    return INVALID_HANDLE_VALUE;
}

ReplaceFailure writeAll(HANDLE out, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD length = DWORD(qMin<qint64>(bytes.size() - done, 1 << 30));
        if (!::WriteFile(out, bytes.constData() + done, length, &written, nullptr))
            return failed(ReplaceFailure::Write);
        if (written == 0)
            return failed(ReplaceFailure::Write, {});
        done += written;
    }
    return {};
}

} // namespace

ReplacePlan planReplace(const NativeFile &file, const QString &path)
{
    ReplacePlan plan;
    BY_HANDLE_FILE_INFORMATION open{};
    if (!::GetFileInformationByHandle(handleOf(file), &open)) {
        plan.error = lastError();
        return plan;
    }
    // A name that is a link is resolved: ReplaceFileW would put the copy in
    // the link's place, and a link must stay a link. Any other name is taken
    // as it stands (Wine cannot resolve a path longer than 260 characters).
    const std::wstring name = widePath(path);
    // A name gone is found out below.
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // Room for the longest path Windows has.
        std::wstring target(32768, L'\0');
        const DWORD length = ::GetFinalPathNameByHandleW(handleOf(file), target.data(), DWORD(target.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0 || length >= target.size()) {
            plan.error = lastError();
            return plan;
        }
        target.resize(length);
        plan.target = QString::fromStdWString(target);
    } else {
        plan.target = QString::fromStdWString(name);
    }
    // The name must still lead to the file that is open and locked: the
    // replacement takes the place of whatever the name leads to now.
    const HANDLE named = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION now{};
    const bool looked = named != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(named, &now);
    if (named != INVALID_HANDLE_VALUE)
        ::CloseHandle(named);
    if (!looked || !sameFile(open, now)) {
        plan.nameMoved = true;
        return plan;
    }
    if (open.nNumberOfLinks > 1)
        plan.refusal = ReplaceRefusal::HardLinks;
    return plan;
}

ReplaceFailure replaceFile(const NativeFile &file, const ReplacePlan &plan, const QByteArray &bytes)
{
    BY_HANDLE_FILE_INFORMATION old{};
    if (!::GetFileInformationByHandle(handleOf(file), &old))
        return failed(ReplaceFailure::Attributes);
    const std::wstring target = widePath(plan.target);
    std::wstring temp;
    const HANDLE out = createBeside(target, temp);
    if (out == INVALID_HANDLE_VALUE)
        return failed(ReplaceFailure::Create);
    ReplaceFailure failure = writeAll(out, bytes);
    if (failure.ok() && !::FlushFileBuffers(out))
        failure = failed(ReplaceFailure::Sync);
    if (!::CloseHandle(out) && failure.ok())
        failure = failed(ReplaceFailure::Close);
    // ReplaceFileW keeps the old file's attributes on Windows, but not on
    // every file system that looks like it: given here, the copy has them either way.
    const DWORD kept = old.dwFileAttributes & kSettableAttributes;
    if (failure.ok() && !::SetFileAttributesW(temp.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL))
        failure = failed(ReplaceFailure::Attributes);
    // ReplaceFileW, not MoveFileExW: it keeps the file's ACL, creation time,
    // short name and streams, which a rename over it would lose.
    if (failure.ok() && !::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, 0, nullptr, nullptr))
        failure = failed(ReplaceFailure::Rename);
    if (!failure.ok())
        ::DeleteFileW(temp.c_str());
    return failure;
}

} // namespace platform
