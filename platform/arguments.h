#pragma once
// The program's command line as text, whatever the system's code page: a
// file name outside it must still name the file.

#include <QStringList>

namespace platform {

QStringList commandLine(int argc, char *argv[]);

} // namespace platform
