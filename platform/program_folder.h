#pragma once
// The folder the running program's file lies in, as the system tells it:
// what the program ships beside itself is found from there, never from the
// working folder or a path of the system's.

#include <QString>

namespace platform {

// With forward slashes; empty where the system cannot tell.
QString programFolder();

} // namespace platform
