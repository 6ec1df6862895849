#pragma once
// By default a write past the file-size limit kills the process; ignored, it
// fails with EFBIG or stops short, and the user is told. Scoped, so the rest
// of the program keeps the disposition it had.

#include <signal.h>

namespace platform {

class FileSizeSignalIgnored final {
public:
    FileSizeSignalIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &previous_);
    }
    ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &previous_, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored &) = delete;
    FileSizeSignalIgnored &operator=(const FileSizeSignalIgnored &) = delete;

private:
    struct sigaction previous_ {};
};

} // namespace platform
