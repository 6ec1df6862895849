#include "platform/windows/beside_file.h"

#include "platform/file_replace.h"
#include "platform/windows/brief_hold.h"

#include <QCryptographicHash>
#include <QString>

namespace platform {

namespace {

// The longest name of one part of a path NTFS, FAT and exFAT take.
constexpr std::size_t kLongestName = 255;

std::wstring nameOf(const std::wstring &path)
{
    const std::size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring beside(const std::wstring &target, const char *role)
{
    const std::wstring prefix = (QLatin1String(kReplacementPrefix) + QLatin1String(role)).toStdWString();
    std::wstring name = nameOf(target);
    // Too long a name is shortened to a digest of it, in a case Windows does not tell apart.
    if (prefix.size() + name.size() > kLongestName) {
        const QByteArray folded = QString::fromStdWString(name).toCaseFolded().toUtf8();
        name = QString::fromLatin1(QCryptographicHash::hash(folded, QCryptographicHash::Sha256).toHex())
                   .toStdWString();
    }
    return folderOf(target) + L"\\" + prefix + name;
}

HANDLE openToRemove(const std::wstring &name)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    waitingOutBriefHolds([&] {
        // Never through a link: the link alone is ours to remove.
        file = fileCalls().createFile(name.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        return file != INVALID_HANDLE_VALUE;
    });
    return file;
}

} // namespace

bool identify(HANDLE file, FileIdentity &identity)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file, &information))
        return false;
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    return true;
}

bool identifyName(const std::wstring &name, FileIdentity &identity)
{
    // No access asked: no other program's sharing can refuse it.
    const HANDLE file = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool known = identify(file, identity);
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    ::SetLastError(error);
    return known;
}

std::wstring folderOf(const std::wstring &name)
{
    const std::size_t slash = name.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring(L".") : name.substr(0, slash);
}

std::wstring newCopyName(const std::wstring &target) { return beside(target, "new-"); }

std::wstring oldFileName(const std::wstring &target) { return beside(target, "old-"); }

DWORD removeFile(const std::wstring &name, const FileIdentity *expected)
{
    const HANDLE file = openToRemove(name);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_PATH_NOT_FOUND ? DWORD(ERROR_FILE_NOT_FOUND) : error;
    }
    FileIdentity found;
    DWORD error = ERROR_SUCCESS;
    if (!identify(file, found))
        error = ::GetLastError();
    else if (expected && !(found == *expected))
        error = ERROR_FILE_NOT_FOUND;  // another file took the name: not ours to remove
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (error == ERROR_SUCCESS
        && !waitingOutBriefHolds(
            [&] { return fileCalls().setInformation(file, FileDispositionInfo, &disposition, sizeof disposition); }))
        error = ::GetLastError();
    fileCalls().closeHandle(file);
    return error;
}

DWORD moveBack(const std::wstring &from, const std::wstring &to)
{
    // No MOVEFILE_REPLACE_EXISTING: a file another program put there meanwhile stays.
    if (waitingOutBriefHolds([&] { return fileCalls().moveFile(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH); }))
        return ERROR_SUCCESS;
    return ::GetLastError();
}

PutBack putBackInterrupted(const std::wstring &target)
{
    PutBack putBack;
    putBack.from = oldFileName(target);
    if (::GetFileAttributesW(putBack.from.c_str()) == INVALID_FILE_ATTRIBUTES)
        return putBack;
    putBack.found = true;
    // A save under way keeps the old file open until it is done: it is waited
    // for, and the old file is left to it where it does not end soon.
    HANDLE alone = INVALID_HANDLE_VALUE;
    if (!waitingOutBriefHolds([&] {
            // Reading asked for: an open that asks for no data is checked against no sharing.
            alone = fileCalls().createFile(putBack.from.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            return alone != INVALID_HANDLE_VALUE;
        })) {
        putBack.error = ::GetLastError();
        return putBack;
    }
    fileCalls().closeHandle(alone);
    putBack.error = moveBack(putBack.from, target);
    // The copy that never took the file's place holds nothing the file needs.
    if (putBack.error == ERROR_SUCCESS)
        static_cast<void>(removeFile(newCopyName(target), nullptr));
    return putBack;
}

} // namespace platform
