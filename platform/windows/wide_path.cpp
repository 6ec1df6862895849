#include "platform/windows/wide_path.h"

#include <QDir>

#include <windows.h>

namespace platform {

namespace {

const std::wstring kLongPrefix = L"\\\\?\\";
const std::wstring kDevicePrefix = L"\\\\.\\";

bool startsWith(const std::wstring &text, const std::wstring &prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

} // namespace

std::wstring widePath(const QString &path)
{
    const std::wstring given = QDir::toNativeSeparators(path).toStdWString();
    if (startsWith(given, kLongPrefix) || startsWith(given, kDevicePrefix))
        return given;
    // The \\?\ form is taken as it stands: "." and ".." must be gone first.
    const DWORD needed = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return given;
    std::wstring full(needed, L'\0');
    const DWORD got = ::GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
    // The first call counts the terminating null, the second does not, so a result that fitted is
    // below `needed`.
    if (got == 0 || got >= needed)
        return given;
    full.resize(got);
    if (startsWith(full, kDevicePrefix))
        return full;
    // \\server\share\a becomes \\?\UNC\server\share\a; substr(2) drops the two leading
    // backslashes.
    if (startsWith(full, L"\\\\"))  // \\server\share\...
        return kLongPrefix + L"UNC\\" + full.substr(2);
    return kLongPrefix + full;
}

QString shownPath(const std::wstring &path)
{
    if (startsWith(path, kLongPrefix + L"UNC\\"))
        return QString::fromStdWString(L"\\\\" + path.substr(kLongPrefix.size() + 4));
    if (startsWith(path, kLongPrefix))
        return QString::fromStdWString(path.substr(kLongPrefix.size()));
    return QString::fromStdWString(path);
}

bool namesDevice(const std::wstring &path)
{
    return startsWith(path, kDevicePrefix);
}

} // namespace platform
