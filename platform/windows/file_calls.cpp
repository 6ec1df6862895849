#include "platform/windows/file_calls.h"

namespace platform {

const FileCalls &systemFileCalls()
{
    static const FileCalls real{&::CreateFileW,  &::LockFileEx,  &::WriteFile,
                                &::FlushFileBuffers, &::CloseHandle, &::GetFileInformationByHandle,
                                &::SetFileAttributesW, &::ReplaceFileW, &::MoveFileExW,
                                &::SetFileInformationByHandle, &::GetSecurityInfo, &::GetDriveTypeW, &::Sleep};
    return real;
}

FileCalls &fileCalls()
{
    static FileCalls inUse = systemFileCalls();
    return inUse;
}

} // namespace platform
