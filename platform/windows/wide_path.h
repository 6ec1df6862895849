#pragma once
// Paths as Windows' wide-character calls take them: absolute, with
// backslashes, and prefixed with \\?\ so that names past 260 characters work.

#include <QString>

#include <string>

namespace platform {

std::wstring widePath(const QString &path);

// A path as the user reads it: without the \\?\ prefix widePath() adds.
QString shownPath(const std::wstring &path);

// A device (\\.\COM1, and reserved names such as CON, which Windows turns
// into one): never a save state, and opening one can have effects of its own.
bool namesDevice(const std::wstring &path);

} // namespace platform
