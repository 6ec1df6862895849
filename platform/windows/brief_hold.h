#pragma once
// Virus scanners, the search indexer and cloud sync clients open a file that
// was just written for a moment, often without sharing; meanwhile Windows
// refuses others a share of it (a sharing violation, access denied, a lock
// violation). Such a refusal is tried again for about two seconds in all, in
// growing steps: long enough for a scan, short enough that a program that
// really holds the file is still refused within a few seconds.

#include "platform/windows/file_calls.h"

namespace platform {

inline constexpr DWORD kBriefHoldMilliseconds = 2000;

bool heldBriefly(DWORD error);

// Calls `attempt` (true on success, the error in GetLastError() otherwise)
// until it succeeds, fails otherwise than by a hold, or the time is up.
// GetLastError() is the last attempt's error.
template <typename Attempt>
bool waitingOutBriefHolds(Attempt attempt)
{
    DWORD waited = 0;
    for (DWORD step = 10;; step *= 2) {
        if (attempt())
            return true;
        const DWORD error = ::GetLastError();
        if (!heldBriefly(error) || waited >= kBriefHoldMilliseconds) {
            ::SetLastError(error);
            return false;
        }
        const DWORD pause = step < kBriefHoldMilliseconds - waited ? step : kBriefHoldMilliseconds - waited;
        fileCalls().sleep(pause);
        waited += pause;
    }
}

} // namespace platform
