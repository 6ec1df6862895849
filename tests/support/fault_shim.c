/* Preloaded into a test process (LD_PRELOAD) to make the system calls on one
 * file fail the way a sick disk, a full quota or a file system without locks
 * makes them fail. Inert until the test sets, at any time:
 *
 *   THALORIM_FAULT_FILE  the file: a path as the program opens it, or a bare
 *                        name that matches any path ending in /NAME, or a
 *                        bare name ending in * that matches any path whose
 *                        last part starts so (a temporary file, say)
 *   THALORIM_FAULTS      faults, separated by commas, each CALL@WHICH=WHAT:
 *     CALL   open, fstat, getfl, setfl, flock, ofdlock, pread, pwrite,
 *            fdatasync, close or fsync (getfl, setfl and ofdlock are the
 *            fcntl commands F_GETFL, F_SETFL and F_OFD_SETLK; a folder
 *            opened as the file is synced with fsync); for a file made with
 *            mkostemp (counted as an open) also write, fchown, fchmod,
 *            flistxattr, fsetxattr, fremovexattr, rename of it to
 *            another name, and unlink
 *     WHICH  the use of that call on the file that fails, counted from 1
 *            since the last reset or change of faults; N+ for that use and
 *            every later one, * for every use
 *     WHAT   an errno name (EIO, ENOLCK...), shortN for a pread or pwrite
 *            that moves only N bytes and reports no error, or sizeN for an
 *            fstat that works but reports a size of N bytes
 *
 * Only calls on descriptors opened for the file while it is set are touched;
 * opens of it are counted even without faults, and so are the other calls
 * on it (thalorim_fault_uses). A failing close still closes, as the
 * kernel's does. thalorim_fault_reset() starts the counts afresh. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

enum Call {
    OPEN, FSTAT, GETFL, SETFL, FLOCK, OFDLOCK, PREAD, PWRITE, FDATASYNC, CLOSE,
    WRITE, FSYNC, FCHOWN, FCHMOD, FLISTXATTR, FSETXATTR, FREMOVEXATTR, RENAME, UNLINK, CALLS
};
static const char *const call_names[CALLS] = {"open",  "fstat", "getfl",  "setfl",  "flock",     "ofdlock",
                                              "pread", "pwrite", "fdatasync", "close", "write", "fsync",
                                              "fchown", "fchmod", "flistxattr", "fsetxattr", "fremovexattr",
                                              "rename", "unlink"};

#define MAX_FAULTS 8
#define MAX_FDS 4096

struct Fault {
    int call;
    int which;  /* 0: every use */
    int onward; /* also every use after `which` */
    int error;  /* 0: a short transfer of `count` bytes, or a size of `size` */
    long count;
    long size;  /* -1: no size reported */
};

static char spec_seen[512];
static struct Fault faults[MAX_FAULTS];
static int fault_count;
static int uses[CALLS];
static int injected;
static int opens;
static unsigned char tracked[MAX_FDS];

static const struct {
    const char *name;
    int value;
} errors[] = {
    {"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EACCES", EACCES}, {"EPERM", EPERM},
    {"ENOLCK", ENOLCK}, {"EOPNOTSUPP", EOPNOTSUPP}, {"ENOSYS", ENOSYS}, {"EINVAL", EINVAL},
    {"EWOULDBLOCK", EWOULDBLOCK}, {"EAGAIN", EAGAIN}, {"EINTR", EINTR}, {"ENOMEM", ENOMEM},
    {"EBADF", EBADF}, {"EFBIG", EFBIG}, {"ESTALE", ESTALE}, {"ENOTSUP", ENOTSUP}, {"EBUSY", EBUSY},
    {"EROFS", EROFS},
};

static void parse_one(const char *text)
{
    char call[16];
    char which[16];
    char what[32];
    if (fault_count == MAX_FAULTS || sscanf(text, "%15[a-z]@%15[0-9*+]=%31[A-Za-z0-9]", call, which, what) != 3) {
        fprintf(stderr, "fault_shim: cannot use \"%s\"\n", text);
        abort();
    }
    struct Fault fault = {-1, strcmp(which, "*") == 0 ? 0 : atoi(which), strchr(which, '+') != NULL, -1, 0, -1};
    for (int c = 0; c < CALLS; ++c) {
        if (strcmp(call, call_names[c]) == 0)
            fault.call = c;
    }
    if (strncmp(what, "short", 5) == 0) {
        fault.error = 0;
        fault.count = atol(what + 5);
    }
    if (strncmp(what, "size", 4) == 0) {
        fault.error = 0;
        fault.size = atol(what + 4);
    }
    for (size_t e = 0; e < sizeof errors / sizeof errors[0]; ++e) {
        if (strcmp(what, errors[e].name) == 0)
            fault.error = errors[e].value;
    }
    if (fault.call < 0 || fault.error < 0) {
        fprintf(stderr, "fault_shim: cannot use \"%s\"\n", text);
        abort();
    }
    faults[fault_count++] = fault;
}

/* Whether the file is set now; a new setting of the faults, or a reset,
 * starts the counts afresh. */
static int active(void)
{
    const char *spec = getenv("THALORIM_FAULTS");
    if (!spec)
        spec = "";
    if (strcmp(spec, spec_seen) != 0) {
        snprintf(spec_seen, sizeof spec_seen, "%s", spec);
        fault_count = 0;
        memset(uses, 0, sizeof uses);
        memset(tracked, 0, sizeof tracked);
        injected = 0;
        opens = 0;
        char copy[512];
        snprintf(copy, sizeof copy, "%s", spec);
        char *rest = NULL;
        for (char *one = strtok_r(copy, ",", &rest); one; one = strtok_r(NULL, ",", &rest))
            parse_one(one);
    }
    return getenv("THALORIM_FAULT_FILE") != NULL;
}

static int is_target(const char *path)
{
    const char *target = getenv("THALORIM_FAULT_FILE");
    if (!path || !target || !*target)
        return 0;
    if (target[0] == '/')
        return strcmp(path, target) == 0;
    const size_t p = strlen(path);
    const size_t t = strlen(target);
    if (t > 0 && target[t - 1] == '*') {
        const char *slash = strrchr(path, '/');
        return strncmp(slash ? slash + 1 : path, target, t - 1) == 0;
    }
    return p > t && path[p - t - 1] == '/' && strcmp(path + p - t, target) == 0;
}

static int is_tracked(int fd) { return fd >= 0 && fd < MAX_FDS && tracked[fd]; }

/* The fault for this use of the call on the file, or NULL. */
static const struct Fault *fault_for(int call)
{
    const int use = ++uses[call];
    for (int i = 0; i < fault_count; ++i) {
        if (faults[i].call == call
            && (faults[i].which == 0 || faults[i].which == use || (faults[i].onward && use > faults[i].which))) {
            ++injected;
            return &faults[i];
        }
    }
    return NULL;
}

static void *next(const char *name)
{
    void *real = dlsym(RTLD_NEXT, name);
    if (!real) {
        fprintf(stderr, "fault_shim: no %s to forward to\n", name);
        abort();
    }
    return real;
}

/* What the test calls, found with dlsym(RTLD_DEFAULT, ...). */
int thalorim_fault_opens(void) { return opens; }
int thalorim_fault_injected(void) { return injected; }
int thalorim_fault_uses(const char *call)
{
    for (int c = 0; c < CALLS; ++c) {
        if (strcmp(call, call_names[c]) == 0)
            return uses[c];
    }
    return -1;
}
/* The counts start afresh at once: a scope whose file is never opened (a
 * pipe refused unopened) must not read the last one's. */
void thalorim_fault_reset(void)
{
    strcpy(spec_seen, "(reset)");
    memset(uses, 0, sizeof uses);
    injected = 0;
    opens = 0;
}

/* -1 with errno set when the open is to fail; 1 when it may go ahead on the
 * file, 0 when it is no concern of ours. */
static int open_fault(const char *path)
{
    if (!active() || !is_target(path))
        return 0;
    ++opens;
    const struct Fault *fault = fault_for(OPEN);
    if (fault && fault->error) {
        errno = fault->error;
        return -1;
    }
    return 1;
}

static int opened(int check, int fd)
{
    if (check > 0 && fd >= 0 && fd < MAX_FDS)
        tracked[fd] = 1;
    return fd;
}

/* The mode argument exists only for the flags that create a file. */
#define MODE_ARGUMENT(flags)                                                                         \
    mode_t mode = 0;                                                                                 \
    if ((flags) & (O_CREAT | __O_TMPFILE)) {                                                         \
        va_list args;                                                                                \
        va_start(args, flags);                                                                       \
        mode = va_arg(args, mode_t);                                                                 \
        va_end(args);                                                                                \
    }

#define OPEN_WRAPPER(name)                                                                           \
    int name(const char *path, int flags, ...)                                                       \
    {                                                                                                \
        static int (*real)(const char *, int, ...);                                                  \
        if (!real)                                                                                   \
            real = (int (*)(const char *, int, ...))next(#name);                                     \
        MODE_ARGUMENT(flags)                                                                         \
        const int check = open_fault(path);                                                          \
        return check < 0 ? -1 : opened(check, real(path, flags, mode));                              \
    }

#define OPENAT_WRAPPER(name)                                                                         \
    int name(int dirfd, const char *path, int flags, ...)                                            \
    {                                                                                                \
        static int (*real)(int, const char *, int, ...);                                             \
        if (!real)                                                                                   \
            real = (int (*)(int, const char *, int, ...))next(#name);                                \
        MODE_ARGUMENT(flags)                                                                         \
        const int check = open_fault(path);                                                          \
        return check < 0 ? -1 : opened(check, real(dirfd, path, flags, mode));                       \
    }

OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)
OPENAT_WRAPPER(openat)
OPENAT_WRAPPER(openat64)

static int fail(int error)
{
    errno = error;
    return -1;
}

int fstat(int fd, struct stat *st)
{
    static int (*real)(int, struct stat *);
    if (!real)
        real = (int (*)(int, struct stat *))next("fstat");
    if (active() && is_tracked(fd)) {
        const struct Fault *fault = fault_for(FSTAT);
        if (fault && fault->error)
            return fail(fault->error);
        if (fault && fault->size >= 0) {
            const int result = real(fd, st);
            st->st_size = fault->size;
            return result;
        }
    }
    return real(fd, st);
}

int fstat64(int fd, struct stat64 *st)
{
    static int (*real)(int, struct stat64 *);
    if (!real)
        real = (int (*)(int, struct stat64 *))next("fstat64");
    if (active() && is_tracked(fd)) {
        const struct Fault *fault = fault_for(FSTAT);
        if (fault && fault->error)
            return fail(fault->error);
        if (fault && fault->size >= 0) {
            const int result = real(fd, st);
            st->st_size = fault->size;
            return result;
        }
    }
    return real(fd, st);
}

static int fcntl_fault(int fd, int cmd)
{
    if (!active() || !is_tracked(fd))
        return 0;
    const int call = cmd == F_GETFL ? GETFL : cmd == F_SETFL ? SETFL : cmd == F_OFD_SETLK ? OFDLOCK : -1;
    if (call < 0)
        return 0;
    const struct Fault *fault = fault_for(call);
    return fault && fault->error ? fault->error : 0;
}

/* Every fcntl command takes an int, a pointer or nothing; a pointer-sized
 * argument carries each of them. */
#define FCNTL_WRAPPER(name)                                                                          \
    int name(int fd, int cmd, ...)                                                                   \
    {                                                                                                \
        static int (*real)(int, int, ...);                                                           \
        if (!real)                                                                                   \
            real = (int (*)(int, int, ...))next(#name);                                              \
        va_list args;                                                                                \
        va_start(args, cmd);                                                                         \
        void *arg = va_arg(args, void *);                                                            \
        va_end(args);                                                                                \
        const int error = fcntl_fault(fd, cmd);                                                      \
        return error ? fail(error) : real(fd, cmd, arg);                                             \
    }

FCNTL_WRAPPER(fcntl)
FCNTL_WRAPPER(fcntl64)

int flock(int fd, int operation)
{
    static int (*real)(int, int);
    if (!real)
        real = (int (*)(int, int))next("flock");
    if (active() && is_tracked(fd)) {
        const struct Fault *fault = fault_for(FLOCK);
        if (fault && fault->error)
            return fail(fault->error);
    }
    return real(fd, operation);
}

#define TRANSFER_WRAPPER(name, call, buffer_type)                                                    \
    ssize_t name(int fd, buffer_type buffer, size_t count, off_t offset)                             \
    {                                                                                                \
        static ssize_t (*real)(int, buffer_type, size_t, off_t);                                     \
        if (!real)                                                                                   \
            real = (ssize_t(*)(int, buffer_type, size_t, off_t))next(#name);                         \
        if (active() && is_tracked(fd)) {                                                            \
            const struct Fault *fault = fault_for(call);                                             \
            if (fault && fault->error)                                                               \
                return fail(fault->error);                                                           \
            if (fault && (size_t)fault->count < count)                                               \
                count = (size_t)fault->count;                                                        \
        }                                                                                            \
        return real(fd, buffer, count, offset);                                                      \
    }

TRANSFER_WRAPPER(pread, PREAD, void *)
TRANSFER_WRAPPER(pread64, PREAD, void *)
TRANSFER_WRAPPER(pwrite, PWRITE, const void *)
TRANSFER_WRAPPER(pwrite64, PWRITE, const void *)

int fdatasync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))next("fdatasync");
    if (active() && is_tracked(fd)) {
        const struct Fault *fault = fault_for(FDATASYNC);
        if (fault && fault->error)
            return fail(fault->error);
    }
    return real(fd);
}

int close(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))next("close");
    if (active() && is_tracked(fd)) {
        tracked[fd] = 0;
        const struct Fault *fault = fault_for(CLOSE);
        if (fault && fault->error) {
            real(fd);
            return fail(fault->error);
        }
    }
    return real(fd);
}

/* mkostemp opens through glibc's own open, which no wrapper sees. */
#define MKOSTEMP_WRAPPER(name)                                                                       \
    int name(char *pattern, int flags)                                                               \
    {                                                                                                \
        static int (*real)(char *, int);                                                             \
        if (!real)                                                                                   \
            real = (int (*)(char *, int))next(#name);                                                \
        const int check = open_fault(pattern);                                                       \
        return check < 0 ? -1 : opened(check, real(pattern, flags));                                 \
    }

MKOSTEMP_WRAPPER(mkostemp)
MKOSTEMP_WRAPPER(mkostemp64)

ssize_t write(int fd, const void *buffer, size_t count)
{
    static ssize_t (*real)(int, const void *, size_t);
    if (!real)
        real = (ssize_t(*)(int, const void *, size_t))next("write");
    if (active() && is_tracked(fd)) {
        const struct Fault *fault = fault_for(WRITE);
        if (fault && fault->error)
            return fail(fault->error);
        if (fault && (size_t)fault->count < count)
            count = (size_t)fault->count;
    }
    return real(fd, buffer, count);
}

/* A call on a tracked descriptor that fails or goes ahead. */
static int descriptor_fault(int fd, int call)
{
    if (!active() || !is_tracked(fd))
        return 0;
    const struct Fault *fault = fault_for(call);
    return fault && fault->error ? fault->error : 0;
}

int fsync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))next("fsync");
    const int error = descriptor_fault(fd, FSYNC);
    return error ? fail(error) : real(fd);
}

int fchown(int fd, uid_t owner, gid_t group)
{
    static int (*real)(int, uid_t, gid_t);
    if (!real)
        real = (int (*)(int, uid_t, gid_t))next("fchown");
    const int error = descriptor_fault(fd, FCHOWN);
    return error ? fail(error) : real(fd, owner, group);
}

int fchmod(int fd, mode_t mode)
{
    static int (*real)(int, mode_t);
    if (!real)
        real = (int (*)(int, mode_t))next("fchmod");
    const int error = descriptor_fault(fd, FCHMOD);
    return error ? fail(error) : real(fd, mode);
}

ssize_t flistxattr(int fd, char *list, size_t size)
{
    static ssize_t (*real)(int, char *, size_t);
    if (!real)
        real = (ssize_t(*)(int, char *, size_t))next("flistxattr");
    const int error = descriptor_fault(fd, FLISTXATTR);
    return error ? fail(error) : real(fd, list, size);
}

int fremovexattr(int fd, const char *name)
{
    static int (*real)(int, const char *);
    if (!real)
        real = (int (*)(int, const char *))next("fremovexattr");
    const int error = descriptor_fault(fd, FREMOVEXATTR);
    return error ? fail(error) : real(fd, name);
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags)
{
    static int (*real)(int, const char *, const void *, size_t, int);
    if (!real)
        real = (int (*)(int, const char *, const void *, size_t, int))next("fsetxattr");
    const int error = descriptor_fault(fd, FSETXATTR);
    return error ? fail(error) : real(fd, name, value, size, flags);
}

int rename(const char *from, const char *to)
{
    static int (*real)(const char *, const char *);
    if (!real)
        real = (int (*)(const char *, const char *))next("rename");
    if (active() && is_target(from)) {
        const struct Fault *fault = fault_for(RENAME);
        if (fault && fault->error)
            return fail(fault->error);
    }
    return real(from, to);
}

int unlink(const char *path)
{
    static int (*real)(const char *);
    if (!real)
        real = (int (*)(const char *))next("unlink");
    if (active() && is_target(path)) {
        const struct Fault *fault = fault_for(UNLINK);
        if (fault && fault->error)
            return fail(fault->error);
    }
    return real(path);
}
