#include "platform/program_folder.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <vector>

namespace platform {

QString programFolder()
{
    // A path may be longer than MAX_PATH: grow the buffer until it fits.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size())
            return QFileInfo(QDir::fromNativeSeparators(QString::fromWCharArray(path.data(), int(length)))).path();
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

} // namespace platform
