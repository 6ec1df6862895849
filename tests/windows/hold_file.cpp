// Holds a file as another Windows program may while the editor saves it:
//   hold_file lock PATH       opened with full sharing, all of it locked (LockFileEx)
//   hold_file noshare PATH    opened for reading without letting others write
//   hold_file nodelete PATH   opened sharing reading and writing, but not deleting
//   hold_file scan FOLDER     as a virus scanner: every file that appears in the
//                             folder, or is made anew there, is opened without
//                             sharing as soon as it can be, for 300 ms (several
//                             at once), and prints its name
// Prints "holding" once it does, and lets go when its standard input ends.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Standard input ended: the test is done with this program.
HANDLE inputEnded = nullptr;

DWORD WINAPI readInput(void *)
{
    char buffer[64];
    DWORD got = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    ::SetEvent(inputEnded);
    return 0;
}

// A file as the scanner remembers it: its volume and index, which a file
// made after another was removed may be given again, and when it was last written.
using Identity = std::tuple<DWORD, DWORD, DWORD, DWORD, DWORD>;

Identity identityOf(const BY_HANDLE_FILE_INFORMATION &information)
{
    return {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow,
            information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime};
}

bool identify(const std::wstring &path, Identity &identity)
{
    // No access asked: no sharing refuses it.
    const HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = file != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file, &information);
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    identity = identityOf(information);
    return known;
}

struct Hold {
    HANDLE file;
    std::wstring name;
};
std::vector<HANDLE> holds;

// Lets go of a file after 300 ms, as a scan of it takes, and prints its
// name; the scanner watches the folder on meanwhile, as a scanner's other
// threads do.
DWORD WINAPI holdAWhile(void *argument)
{
    const std::unique_ptr<Hold> hold(static_cast<Hold *>(argument));
    ::Sleep(300);
    ::CloseHandle(hold->file);
    std::printf("%ls\n", hold->name.c_str());
    std::fflush(stdout);
    return 0;
}

// Opens each file of the folder it has not held yet without sharing, as soon
// as its writer lets go of it (a scanner scans a file when it is closed), for 300 ms.
void scanOnce(const std::wstring &folder, std::set<Identity> &held)
{
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const std::wstring path = folder + L"\\" + found.cFileName;
        Identity identity;
        if (!identify(path, identity) || held.count(identity))
            continue;
        HANDLE file = INVALID_HANDLE_VALUE;
        const DWORD until = ::GetTickCount() + 5000;
        do {
            file = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        } while (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_SHARING_VIOLATION && ::GetTickCount() < until);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        BY_HANDLE_FILE_INFORMATION information{};
        if (::GetFileInformationByHandle(file, &information) && held.insert(identityOf(information)).second) {
            holds.push_back(::CreateThread(nullptr, 0, holdAWhile, new Hold{file, found.cFileName}, 0, nullptr));
            continue;
        }
        ::CloseHandle(file);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    if (argc != 3)
        return 2;
    inputEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (std::wcscmp(argv[1], L"scan") == 0) {
        std::set<Identity> held;
        // What is there before the scanner starts is taken as scanned.
        WIN32_FIND_DATAW found{};
        const std::wstring folder = argv[2];
        const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                Identity identity;
                if (identify(folder + L"\\" + found.cFileName, identity))
                    held.insert(identity);
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
        ::CreateThread(nullptr, 0, readInput, nullptr, 0, nullptr);
        std::printf("holding\n");
        std::fflush(stdout);
        while (::WaitForSingleObject(inputEnded, 2) == WAIT_TIMEOUT)
            scanOnce(folder, held);
        for (const HANDLE hold : holds)
            ::WaitForSingleObject(hold, INFINITE);
        return 0;
    }
    const bool lock = std::wcscmp(argv[1], L"lock") == 0;
    const bool nodelete = std::wcscmp(argv[1], L"nodelete") == 0;
    const DWORD share = lock       ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                        : nodelete ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                   : FILE_SHARE_READ;
    const HANDLE file = ::CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("cannot open (%lu)\n", ::GetLastError());
        return 1;
    }
    OVERLAPPED whole{};
    if (lock && !::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        std::printf("cannot lock (%lu)\n", ::GetLastError());
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    readInput(nullptr);
    ::CloseHandle(file);
    return 0;
}
