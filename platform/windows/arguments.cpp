#include "platform/arguments.h"

#include <windows.h>
#include <shellapi.h>

namespace platform {

// argv holds the arguments in the ANSI code page, which cannot spell every
// file name: the wide command line can.
QStringList commandLine(int argc, char *argv[])
{
    int count = 0;
    wchar_t **wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    QStringList arguments;
    if (!wide) {
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        return arguments;
    }
    for (int i = 0; i < count; ++i)
        arguments << QString::fromWCharArray(wide[i]);
    ::LocalFree(wide);
    return arguments;
}

} // namespace platform
