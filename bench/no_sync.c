/* Preloaded into modeler-render by cluster_bench to measure what its durable
 * saves cost: fsync and fdatasync return at once without syncing anything,
 * so the same run differs from the real one by the syncs alone. */
#define _GNU_SOURCE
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
