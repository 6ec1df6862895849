#include "platform/system_error.h"

#include <windows.h>

namespace platform {

namespace {

constexpr DWORD kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack

} // namespace

Cause causeOf(SystemError error)
{
    switch (DWORD(error.code)) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return Cause::DiskFull;
    case kDiskQuotaExceeded:
        return Cause::QuotaUsedUp;
    case ERROR_FILE_TOO_LARGE:
        return Cause::FileTooLarge;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_SECTOR_NOT_FOUND:
        return Cause::DeviceError;
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
    case ERROR_BAD_NET_NAME:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETWORK_BUSY:
    case ERROR_REM_NOT_LIST:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_SEM_TIMEOUT:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_HOST_UNREACHABLE:
    case ERROR_CONNECTION_ABORTED:
    case ERROR_NO_NET_OR_BAD_PATH:
    case ERROR_NOT_CONNECTED:
        return Cause::Unreachable;
    default:
        return Cause::Other;
    }
}

QString describe(SystemError error)
{
    wchar_t *text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call allocates the buffer and stores its address in
    // `text`, hence the cast of a pointer to the pointer; LocalFree has to release it.
    // FORMAT_MESSAGE_IGNORE_INSERTS leaves placeholders unfilled, as no arguments are passed for
    // them.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                              | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, DWORD(error.code), 0, reinterpret_cast<wchar_t *>(&text), 0,
                                          nullptr);
    QString words = length ? QString::fromWCharArray(text, int(length)) : QString();
    if (text)
        ::LocalFree(text);
    // Windows ends its sentences with a full stop and a line break; ours go inside a sentence.
    words = words.trimmed();
    // Works only after the trimming: "Denied.\r\n" becomes "Denied." and then "Denied".
    if (words.endsWith(QLatin1Char('.')))
        words.chop(1);
    if (words.isEmpty())
        return QStringLiteral("error %1, which Windows gives no words for").arg(error.code);
    return words;
}

SystemError errorOf(Cause cause)
{
    switch (cause) {
    case Cause::DiskFull:
        return {int(ERROR_DISK_FULL)};
    case Cause::QuotaUsedUp:
        return {int(kDiskQuotaExceeded)};
    case Cause::FileTooLarge:
        return {int(ERROR_FILE_TOO_LARGE)};
    case Cause::DeviceError:
        return {int(ERROR_IO_DEVICE)};
    case Cause::Unreachable:
        return {int(ERROR_NETNAME_DELETED)};
    case Cause::Other:
        break;
    }
    return {int(ERROR_ACCESS_DENIED)};
}

} // namespace platform
