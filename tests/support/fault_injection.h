#pragma once
// Chosen system calls on one file failing in a test process, through the
// preloaded fault_shim (see fault_shim.c for what can fail and how), and what
// the process and other programs find on the file afterwards.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

namespace faults {

// Starts the test program again with the shim preloaded unless it already
// is; call first thing in main(). The shim does nothing until a Scope sets faults.
void preloadShim(char *argv[]);

// Empty when the shim is loaded, or why the faults cannot work, for a failure message.
QString whyNoShim();

// The faults on `file` (a path, or a bare name that matches it in any folder)
// from construction to destruction. Nothing else of the process is touched.
class Scope final {
public:
    Scope(const QString &file, const QString &faults);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

    int opens() const;     // open() calls on the file so far, failed ones too
    int injected() const;  // faults that fired so far
    int uses(const char *call) const;  // calls of that name on the file so far (fault_shim.c names them)
};

// Descriptors this process holds on the file (to any of its names).
int descriptorsOn(const QString &path);

// Empty when a new process can take an exclusive flock and a whole-file OFD
// write lock on the file right now; otherwise what it met.
QString lockedAgainstOthers(const QString &path);

// The environment for other programs the test starts, without the shim.
QProcessEnvironment environmentWithoutShim();

} // namespace faults
