#include "platform/windows/brief_hold.h"

namespace platform {

bool heldBriefly(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

} // namespace platform
