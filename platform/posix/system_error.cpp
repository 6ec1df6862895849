/*
 * Maps errno codes to causes and back; causeOf(errorOf(cause)) must give the same cause, so the
 * two switches change together.
 */
#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace platform {

// Code 0 also comes out as Other: only failed() tells success apart.
Cause causeOf(SystemError error)
{
    switch (error.code) {
    case ENOSPC:
        return Cause::DiskFull;
    case EDQUOT:
        return Cause::QuotaUsedUp;
    case EFBIG:
        return Cause::FileTooLarge;
    case EIO:
        return Cause::DeviceError;
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ECONNABORTED:
    case ECONNRESET:
        return Cause::Unreachable;
    default:
        return Cause::Other;
    }
}

QString describe(SystemError error)
{
    // strerror may reuse its buffer, so the text is copied at once.
    return QString::fromLocal8Bit(std::strerror(error.code));
}

SystemError errorOf(Cause cause)
{
    switch (cause) {
    case Cause::DiskFull:
        return {ENOSPC};
    case Cause::QuotaUsedUp:
        return {EDQUOT};
    case Cause::FileTooLarge:
        return {EFBIG};
    case Cause::DeviceError:
        return {EIO};
    case Cause::Unreachable:
        return {EHOSTDOWN};
    case Cause::Other:
        break;
    }
    // Must be nonzero, or failed() would deny it, and a code causeOf leaves to its default.
    return {EPERM};
}

} // namespace platform
