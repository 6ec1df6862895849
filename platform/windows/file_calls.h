#pragma once
// The Windows calls that open, lock, write, look at, replace, rename and
// remove a user's file, gathered in one table: the program uses the real ones, and a
// test may put its own in their place to make any of them fail, as Windows
// documents they can, or to end the program between any two of them.

#include <windows.h>

#include <aclapi.h>

namespace platform {

struct FileCalls {
    decltype(&::CreateFileW) createFile;
    decltype(&::LockFileEx) lockFile;
    decltype(&::WriteFile) writeFile;
    decltype(&::FlushFileBuffers) flushFile;
    decltype(&::CloseHandle) closeHandle;
    decltype(&::GetFileInformationByHandle) fileInformation;
    decltype(&::SetFileAttributesW) setAttributes;
    decltype(&::ReplaceFileW) replaceFile;
    decltype(&::MoveFileExW) moveFile;
    decltype(&::SetFileInformationByHandle) setInformation;
    decltype(&::GetSecurityInfo) securityInfo;
    decltype(&::GetDriveTypeW) driveType;
    decltype(&::Sleep) sleep;
};

// The calls in use; the real ones unless a test changed them.
FileCalls &fileCalls();

// The real calls, for a test to pass on to.
const FileCalls &systemFileCalls();

} // namespace platform
