/* squashfuse 0.1.105 (Debian 12) builds fuseprivate.c into libsquashfuse_ll
 * but installs no header for it; the runtime needs these two declarations,
 * written as that version defines them. */
#include <squashfuse/squashfuse.h>
#include <stdbool.h>
#include <stddef.h>

typedef struct {
	char *progname;
	const char *image;
	int mountpoint;
	size_t offset;
	unsigned int idle_timeout_secs;
} sqfs_opts;

void sqfs_usage(char *progname, bool fuse_usage);
