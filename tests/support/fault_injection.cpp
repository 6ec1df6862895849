/*
 * Steers the preloaded shim from inside a test process and inspects what is left on a file. A
 * Scope sets the environment variables that the shim reads at its intercepted calls, and the
 * counters are looked up with dlsym, so the program also links and starts without the shim.
 * preloadShim() has to restart the program first, because LD_PRELOAD takes effect only at loading.
 * The two probes look at the kernel's own view, through /proc and through a forked child.
 */
#include "tests/support/fault_injection.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace faults {

namespace {

int shimCounter(const char *name)
{
    auto *counter = reinterpret_cast<int (*)()>(::dlsym(RTLD_DEFAULT, name));
    return counter ? counter() : -1;
}

} // namespace

void preloadShim(char *argv[])
{
    const QByteArray shim = THALORIM_FAULT_SHIM;
    const QByteArray preload = qgetenv("LD_PRELOAD");
    // True after the restart, which keeps the program from starting itself over and over.
    if (preload.split(':').contains(shim))
        return;
    qputenv("LD_PRELOAD", preload.isEmpty() ? shim : shim + ':' + preload);
    // A sanitized build otherwise insists that its runtime is loaded first.
    const QByteArray asan = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", asan.isEmpty() ? QByteArray("verify_asan_link_order=0") : asan + ":verify_asan_link_order=0");
    ::execv("/proc/self/exe", argv);
    // Goes on without the shim; whyNoShim() then fails the tests that need it.
}

QString whyNoShim()
{
    if (::dlsym(RTLD_DEFAULT, "thalorim_fault_injected"))
        return {};
    return QStringLiteral("the fault shim is not loaded (start the test with LD_PRELOAD=%1)")
        .arg(QString::fromLocal8Bit(THALORIM_FAULT_SHIM));
}

Scope::Scope(const QString &file, const QString &faults)
{
    qputenv("THALORIM_FAULT_FILE", QFile::encodeName(file));
    qputenv("THALORIM_FAULTS", faults.toLatin1());
    // Needed when two scopes in a row use the same faults: the shim starts its counts afresh only
    // when the text changes.
    if (auto *reset = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, "thalorim_fault_reset")))
        reset();
}

// Unsets the variables and restores no earlier values, so scopes must not be nested.
Scope::~Scope()
{
    qunsetenv("THALORIM_FAULTS");
    qunsetenv("THALORIM_FAULT_FILE");
}

int Scope::opens() const { return shimCounter("thalorim_fault_opens"); }

int Scope::injected() const { return shimCounter("thalorim_fault_injected"); }

int Scope::uses(const char *call) const
{
    auto *counter = reinterpret_cast<int (*)(const char *)>(::dlsym(RTLD_DEFAULT, "thalorim_fault_uses"));
    return counter ? counter(call) : -1;
}

int descriptorsOn(const QString &path)
{
    // Links are resolved because /proc shows the real path. A missing file gives an empty path,
    // which matches no descriptor.
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (const dirent *entry = ::readdir(dir)) {
        char link[PATH_MAX];
        const QByteArray name = QByteArray("/proc/self/fd/") + entry->d_name;
        const ssize_t n = ::readlink(name.constData(), link, sizeof link - 1);
        if (n > 0 && QFile::decodeName(QByteArray(link, int(n))) == target)
            ++count;
    }
    ::closedir(dir);
    return count;
}

// Both kinds of lock belong to an open file description, so the child's own open conflicts even
// with a lock of this process. Its exit code tells the result: 0 both taken, 1 flock refused, 2
// record lock refused, 3 not opened. Its exit also releases what it took.
QString lockedAgainstOthers(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Straight to the kernel: past the shim, and safe in a child of a threaded process.
        const int fd = int(::syscall(SYS_openat, AT_FDCWD, name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        if (fd < 0)
            ::_exit(3);
        if (::syscall(SYS_flock, fd, LOCK_EX | LOCK_NB) != 0)
            ::_exit(1);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        ::_exit(::syscall(SYS_fcntl, fd, F_OFD_SETLK, &whole) == 0 ? 0 : 2);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return QStringLiteral("the probing process did not run");
    switch (WEXITSTATUS(status)) {
    case 0: return {};
    case 1: return QStringLiteral("an flock is still held on it");
    case 2: return QStringLiteral("a record lock is still held on it");
    default: return QStringLiteral("the probing process could not open it");
    }
}

QProcessEnvironment environmentWithoutShim()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_PRELOAD"));
    environment.remove(QStringLiteral("THALORIM_FAULTS"));
    environment.remove(QStringLiteral("THALORIM_FAULT_FILE"));
    return environment;
}

} // namespace faults
