/* Preloaded into modeler-render by cluster_bench and into bmp_bench to
 * measure what durable saves cost: fsync, fdatasync and sync_file_range
 * return at once without syncing anything, so the same run differs from the
 * real one by the syncs alone. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <unistd.h>

int fsync(int fd)
{
    (void)fd;
    return 0;
}

int fdatasync(int fd)
{
    (void)fd;
    return 0;
}

int sync_file_range(int fd, off64_t offset, off64_t nbytes, unsigned int flags)
{
    (void)fd;
    (void)offset;
    (void)nbytes;
    (void)flags;
    return 0;
}
