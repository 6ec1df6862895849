/* Debian's static libfuse3 starts fusermount3 by its fixed name, from /bin or
 * the PATH. The runtime looks for a setuid fusermount of FUSE 2 or 3 itself
 * and names it in $FUSERMOUNT_PROG (upstream patches libfuse to read it), so
 * the runtime is linked with --wrap=execv,--wrap=execvp and libfuse's calls
 * land here (the runtime's own pass through as they are). Systems that carry
 * only FUSE 2's fusermount mount it too. */
#include <stdlib.h>
#include <string.h>

int __real_execv(const char *path, char *const argv[]);
int __real_execvp(const char *file, char *const argv[]);

static const char *chosen(const char *path)
{
    const char *prog = getenv("FUSERMOUNT_PROG");
    const char *base = strrchr(path, '/');
    base = base ? base + 1 : path;
    return prog && *prog && strcmp(base, "fusermount3") == 0 ? prog : NULL;
}

int __wrap_execv(const char *path, char *const argv[])
{
    const char *prog = chosen(path);
    return prog ? __real_execv(prog, argv) : __real_execv(path, argv);
}

int __wrap_execvp(const char *file, char *const argv[])
{
    const char *prog = chosen(file);
    return prog ? __real_execv(prog, argv) : __real_execvp(file, argv);
}
