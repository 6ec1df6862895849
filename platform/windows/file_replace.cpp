#include "platform/file_replace.h"

#include "platform/windows/beside_file.h"
#include "platform/windows/brief_hold.h"
#include "platform/windows/file_calls.h"
#include "platform/windows/wide_path.h"

#include <windows.h>

#include <aclapi.h>

#include <cwchar>

// ReplaceFileW with a backup name beside the file. Microsoft documents it as
// several steps (the replaced file is renamed to the backup name, then the
// replacement to the replaced file's name) and documents where each of its
// errors leaves the two files; after any failure the names are looked at
// again and the old file is given its name back. A kill between the two
// renames leaves the old file under the backup name, which the next load or
// save puts back (platform/windows/beside_file.h). docs/windows-saving.md
// says why this and not a rename that replaces.

namespace platform {

namespace {

HANDLE handleOf(const NativeFile &file) { return reinterpret_cast<HANDLE>(file.handle()); }

// The attributes SetFileAttributesW sets; the others follow the file system's own doing.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED
                                      | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM
                                      | FILE_ATTRIBUTE_TEMPORARY;

constexpr DWORD kAllSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

SystemError lastError() { return {int(::GetLastError())}; }

ReplaceFailure failed(ReplaceFailure::Step step, SystemError error = lastError())
{
    ReplaceFailure failure;
    failure.step = step;
    failure.error = error;
    return failure;
}

// The open file's own path, as the system names it: what a trailing dot or
// space, an 8.3 short name or another letter case in the given path stand
// for, and a link resolved. Empty where the system cannot say.
std::wstring finalPathOf(HANDLE file)
{
    // Room for the longest path Windows has.
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetFinalPathNameByHandleW(file, path.data(), DWORD(path.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= path.size())
        return {};
    path.resize(length);
    return path;
}

// Whether every entry of the file's access list comes from its folder: a new
// file made there is then given the same list, and the replacement loses
// nothing where it may not write it. A file system without access lists
// (FAT, exFAT) has nothing to lose.
bool permissionsFromFolder(HANDLE file)
{
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD asked = fileCalls().securityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                                          nullptr, &descriptor);
    if (asked == ERROR_NOT_SUPPORTED || asked == ERROR_INVALID_FUNCTION)
        return true;
    if (asked != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    bool inherited = ::GetSecurityDescriptorControl(descriptor, &control, &revision) && !(control & SE_DACL_PROTECTED)
                     && list != nullptr;
    ACL_SIZE_INFORMATION size{};
    if (inherited && !::GetAclInformation(list, &size, sizeof size, AclSizeInformation))
        inherited = false;
    for (DWORD i = 0; inherited && i < size.AceCount; ++i) {
        void *entry = nullptr;
        inherited = ::GetAce(list, i, &entry) && (static_cast<ACE_HEADER *>(entry)->AceFlags & INHERITED_ACE);
    }
    ::LocalFree(descriptor);
    return inherited;
}

bool onNetwork(const std::wstring &path)
{
    std::wstring volume(path.size() + 2, L'\0');
    if (!::GetVolumePathNameW(path.c_str(), volume.data(), DWORD(volume.size())))
        return path.rfind(L"\\\\?\\UNC\\", 0) == 0;
    volume.resize(std::wcslen(volume.c_str()));
    // GetDriveTypeW takes a root as a user writes it, not in the \\?\ form.
    return fileCalls().driveType(shownPath(volume).toStdWString().c_str()) == DRIVE_REMOTE;
}

// Removes what an earlier save left at `name`; false, with the refusal in `plan`, where it stays.
bool clearedLeftover(const std::wstring &name, ReplacePlan &plan)
{
    const DWORD error = removeFile(name, nullptr);
    if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND)
        return true;
    plan.refusal = ReplaceRefusal::Leftover;
    plan.leftover = shownPath(name);
    plan.leftoverError = {int(error)};
    return false;
}

ReplaceFailure writeAll(HANDLE out, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD length = DWORD(qMin<qint64>(bytes.size() - done, 1 << 30));
        if (!fileCalls().writeFile(out, bytes.constData() + done, length, &written, nullptr))
            return failed(ReplaceFailure::Write);
        if (written == 0)
            return failed(ReplaceFailure::Write, {});
        done += written;
    }
    return {};
}

// The names a replacement uses, and the two files it moves between them.
struct Replacement {
    std::wstring target;
    std::wstring copy;
    std::wstring old;
    FileIdentity oldFile;
    FileIdentity newFile;
    HANDLE openOld = INVALID_HANDLE_VALUE;  // the editor's own handle of the old file
};

// Whether `found` is the old file. FAT and exFAT make a file's identity from
// where its name is kept, so a longer name can give it another: the editor's
// own handle of it says what it is now.
bool isOld(const Replacement &r, const FileIdentity &found)
{
    FileIdentity now;
    return found == r.oldFile || (identify(r.openOld, now) && found == now);
}

// Where the old file is now: at its name, under the backup name, or where
// the system says the open file went; empty where it is at no name known.
std::wstring oldFileNow(const Replacement &r)
{
    FileIdentity found;
    if (identifyName(r.target, found) && isOld(r, found))
        return r.target;
    if (identifyName(r.old, found) && isOld(r, found))
        return r.old;
    const std::wstring path = finalPathOf(r.openOld);
    return !path.empty() && identifyName(path, found) && isOld(r, found) ? path : std::wstring();
}

bool newFileInPlace(const Replacement &r)
{
    FileIdentity found;
    return identifyName(r.target, found) && found == r.newFile;
}

bool samePath(const std::wstring &a, const std::wstring &b)
{
    return ::CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

// The copy is ours to remove only while it is the copy this save made.
void removeCopy(const Replacement &r, ReplaceFailure &failure)
{
    const DWORD error = removeFile(r.copy, &r.newFile);
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) {
        failure.leftBeside = shownPath(r.copy);
        failure.leftError = {int(error)};
    }
}

// After ReplaceFileW failed with `error`: the old file back under its name
// where it left it, the copy removed where the old file is safe, and the
// failure saying where each is.
ReplaceFailure settle(const Replacement &r, DWORD error)
{
    ReplaceFailure failure = failed(ReplaceFailure::Rename, {int(error)});
    const std::wstring old = oldFileNow(r);
    if (old.empty()) {
        // Nothing is removed while the old file is lost: the copy may be all there is.
        failure.lost = true;
        failure.leftBeside = shownPath(r.copy);
        return failure;
    }
    if (!samePath(old, r.target)) {
        const DWORD back = moveBack(old, r.target);
        if (back != ERROR_SUCCESS) {
            failure.movedTo = shownPath(old);
            failure.moveBackError = {int(back)};
        }
    }
    removeCopy(r, failure);
    return failure;
}

// Errors after which ReplaceFileW is tried again, while the old file is at
// its name: the documented ones that another program's brief hold of either
// file causes, besides the holds themselves.
bool worthAnotherTry(DWORD error)
{
    return heldBriefly(error) || error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT
           || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
}

} // namespace

ReplacePlan planReplace(const NativeFile &file, const QString &path)
{
    ReplacePlan plan;
    BY_HANDLE_FILE_INFORMATION open{};
    if (!::GetFileInformationByHandle(handleOf(file), &open)) {
        plan.error = lastError();
        return plan;
    }
    const FileIdentity openFile{open.dwVolumeSerialNumber, open.nFileIndexHigh, open.nFileIndexLow};
    const std::wstring given = widePath(path);
    std::wstring target = finalPathOf(handleOf(file));
    if (target.empty())
        target = given;  // Wine past 260 characters, some network redirectors
    plan.target = QString::fromStdWString(target);
    // The given name must still lead to the file that is open and locked:
    // the replacement takes the place of whatever the name leads to now.
    FileIdentity named;
    if (!identifyName(given, named) || !(named == openFile)) {
        plan.nameMoved = true;
        return plan;
    }
    if (open.nNumberOfLinks > 1) {
        plan.refusal = ReplaceRefusal::HardLinks;
        return plan;
    }
    // What the replacement needs of the file, asked before a byte is written:
    // leave to remove it from its name, which another program's open without
    // delete sharing, or a folder that lets files be made but not removed, refuses.
    HANDLE probe = INVALID_HANDLE_VALUE;
    const bool removable = waitingOutBriefHolds([&] {
        probe = fileCalls().createFile(target.c_str(), DELETE | FILE_READ_ATTRIBUTES, kAllSharing, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
        return probe != INVALID_HANDLE_VALUE;
    });
    if (!removable) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            plan.refusal = ReplaceRefusal::InUse;
        else if (error == ERROR_ACCESS_DENIED)
            plan.refusal = ReplaceRefusal::FolderKeeps;
        else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            plan.nameMoved = true;
        else
            plan.error = {int(error)};
        return plan;
    }
    FileIdentity probed;
    const bool same = identify(probe, probed) && probed == openFile;
    fileCalls().closeHandle(probe);
    if (!same) {
        plan.nameMoved = true;
        return plan;
    }
    // ReplaceFileW gives the copy the file's access list, which needs leave
    // to write it. On a local disk the editor owns the copy, and an owner may;
    // a network share takes that leave from every file on it, the copy too,
    // unless it grants Full Control: asked of the file, which is there already.
    const HANDLE permissions = fileCalls().createFile(target.c_str(), WRITE_DAC | READ_CONTROL, kAllSharing, nullptr,
                                                      OPEN_EXISTING, 0, nullptr);
    if (permissions != INVALID_HANDLE_VALUE) {
        fileCalls().closeHandle(permissions);
    } else if (::GetLastError() == ERROR_ACCESS_DENIED && onNetwork(target)) {
        plan.permissionsInherited = permissionsFromFolder(handleOf(file));
        if (!plan.permissionsInherited) {
            plan.refusal = ReplaceRefusal::OwnPermissions;
            return plan;
        }
    }
    // The file is open and locked by this save: what an earlier one left beside it is no copy of it.
    if (clearedLeftover(newCopyName(target), plan))
        clearedLeftover(oldFileName(target), plan);
    return plan;
}

ReplaceFailure replaceFile(const NativeFile &file, const ReplacePlan &plan, const QByteArray &bytes)
{
    BY_HANDLE_FILE_INFORMATION old{};
    if (!fileCalls().fileInformation(handleOf(file), &old))
        return failed(ReplaceFailure::FileAttributes);
    Replacement r;
    r.target = widePath(plan.target);
    r.copy = newCopyName(r.target);
    r.old = oldFileName(r.target);
    r.oldFile = {old.dwVolumeSerialNumber, old.nFileIndexHigh, old.nFileIndexLow};
    r.openOld = handleOf(file);

    HANDLE out = INVALID_HANDLE_VALUE;
    // CREATE_NEW: never a file that someone else put there. A copy an earlier
    // save removed may still be held by a scanner for a moment.
    const bool created = waitingOutBriefHolds([&] {
        out = fileCalls().createFile(r.copy.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_HIDDEN, nullptr);
        return out != INVALID_HANDLE_VALUE;
    });
    if (!created)
        return failed(ReplaceFailure::Create);
    ReplaceFailure failure;
    if (!identify(out, r.newFile))
        failure = failed(ReplaceFailure::Create);
    if (failure.ok())
        failure = writeAll(out, bytes);
    if (failure.ok() && !fileCalls().flushFile(out))
        failure = failed(ReplaceFailure::Sync);
    if (!fileCalls().closeHandle(out) && failure.ok())
        failure = failed(ReplaceFailure::Close);
    // The file's attributes, but marked changed for backup programs, as a
    // write in place marks it, and not "offline": all of it is here.
    const DWORD kept = (old.dwFileAttributes & kSettableAttributes & ~DWORD(FILE_ATTRIBUTE_OFFLINE))
                       | FILE_ATTRIBUTE_ARCHIVE;
    if (failure.ok() && !fileCalls().setAttributes(r.copy.c_str(), kept))
        failure = failed(ReplaceFailure::FileAttributes);
    if (!failure.ok()) {
        if (r.newFile == FileIdentity{}) {
            // Made by this save, yet not known by its identity: removed by its name.
            const DWORD error = removeFile(r.copy, nullptr);
            if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) {
                failure.leftBeside = shownPath(r.copy);
                failure.leftError = {int(error)};
            }
        } else {
            removeCopy(r, failure);
        }
        return failure;
    }

    // Without leave to write the access list, ReplaceFileW is told to go on
    // without it only where the copy inherited the same one.
    const DWORD flags = plan.permissionsInherited ? REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS : 0;
    DWORD replaceError = ERROR_SUCCESS;
    const bool replaced = waitingOutBriefHolds([&] {
        if (fileCalls().replaceFile(r.target.c_str(), r.copy.c_str(), r.old.c_str(), flags, nullptr, nullptr))
            return true;
        replaceError = ::GetLastError();
        // Tried again only from where it began: the old file at its name, the copy beside it.
        bool again = worthAnotherTry(replaceError) && !newFileInPlace(r);
        if (again) {
            const std::wstring now = oldFileNow(r);
            again = !now.empty() && (samePath(now, r.target) || moveBack(now, r.target) == ERROR_SUCCESS);
        }
        ::SetLastError(again ? ERROR_SHARING_VIOLATION : ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
        return false;
    });
    // Some errors come after the new file took the place; the names tell.
    if (!replaced && !newFileInPlace(r))
        return settle(r, replaceError);

    FileIdentity oldNow = r.oldFile;
    static_cast<void>(identify(r.openOld, oldNow));  // on FAT the backup name may have given it another
    const DWORD error = removeFile(r.old, &oldNow);
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) {
        failure = failed(ReplaceFailure::OldKept, {int(error)});
        failure.leftBeside = shownPath(r.old);
        failure.leftError = {int(error)};
    }
    // ReplaceFileW may carry the old file's attributes over to the new one.
    const DWORD now = ::GetFileAttributesW(r.target.c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & kSettableAttributes) != kept)
        static_cast<void>(fileCalls().setAttributes(r.target.c_str(), kept));
    return failure;
}

} // namespace platform
