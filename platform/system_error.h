#pragma once
// What the operating system said went wrong, in its own code: errno on
// Linux, GetLastError() on Windows. Messages tell apart only the causes
// below; every other error is given in the system's own words.

#include <QString>

namespace platform {

struct SystemError {
    int code = 0;
    bool failed() const { return code != 0; }
};

// Unreachable: the network place the file is on does not answer (a share
// dropped, a server or NAS asleep or gone).
enum class Cause { Other, DiskFull, QuotaUsedUp, FileTooLarge, DeviceError, Unreachable };

Cause causeOf(SystemError error);

// The system's own words for the error, as a phrase without a closing full stop.
QString describe(SystemError error);

// An error of the given cause as this system reports it, for tests that
// word problems without a disk.
SystemError errorOf(Cause cause);

} // namespace platform
