#pragma once
// The two files a replacement makes beside the file it replaces: the new copy
// while it is written, and the old file while the new one takes its name.
// Their names come from the file's own, so that the next load or save of the
// file finds what a save that was stopped half way left, and puts the old
// file back under its name.

#include <windows.h>

#include <string>

namespace platform {

// What tells one file from another on a volume, whatever its name.
struct FileIdentity {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
    bool operator==(const FileIdentity &other) const
    {
        return volume == other.volume && high == other.high && low == other.low;
    }
};

bool identify(HANDLE file, FileIdentity &identity);
// The file the name leads to now; false with GetLastError() where none can be looked at.
bool identifyName(const std::wstring &name, FileIdentity &identity);

std::wstring folderOf(const std::wstring &name);
std::wstring newCopyName(const std::wstring &target);
std::wstring oldFileName(const std::wstring &target);

// Removes the file at `name` through a handle of its own, and only where it
// is the `expected` file (any file when null), waiting out brief holds:
// ERROR_SUCCESS, ERROR_FILE_NOT_FOUND where there is none, or the error.
DWORD removeFile(const std::wstring &name, const FileIdentity *expected);

// Gives the file at `from` the name `to`, which no file may have: ERROR_SUCCESS or the error.
DWORD moveBack(const std::wstring &from, const std::wstring &to);

// Where `target` is missing and a save that was stopped half way left the
// old file beside it, gives it its name back and removes the unplaced copy.
struct PutBack {
    bool found = false;  // the old file was beside it
    DWORD error = 0;     // it could not be given its name back
    std::wstring from;
};
PutBack putBackInterrupted(const std::wstring &target);

} // namespace platform
