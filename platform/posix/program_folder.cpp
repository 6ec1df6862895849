#include "platform/program_folder.h"

#include <QFileInfo>

#include <limits.h>
#include <unistd.h>

namespace platform {

// Linux names the running program's file here, whatever the name it was started by.
QString programFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || length >= ssize_t(sizeof path))
        return {};
    return QFileInfo(QString::fromLocal8Bit(path, int(length))).path();
}

} // namespace platform
