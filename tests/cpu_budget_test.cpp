// The CPUs a process may use: its affinity mask, and a cgroup CPU quota
// read from fake /proc and /sys trees (cgroup v2 cpu.max and v1
// cfs_quota_us/cfs_period_us, on the group itself or a group above it).
#include "raytrace/CpuBudget.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

namespace {

// Creates each folder of an absolute path, outermost first. The search starts at index 1 to step
// over the leading slash: for "/a/b" it makes "/a", then finds no further slash, and substr with
// npos yields the whole "/a/b".
void makeFolders(const std::string& path)
{
    for (std::string::size_type slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        // The result is ignored, so folders that already exist do not stop the walk.
        mkdir(path.substr(0, slash).c_str(), 0755);
        // The loop must end before its step runs: npos + 1 wraps to 0 and would restart the search
        // at the leading slash.
        if (slash == std::string::npos)
            break;
    }
}

void writeIn(const TempDir& root, const std::string& path, const std::string& text)
{
    // The two are joined as they stand, so path must begin with a slash.
    const std::string full = root.dir() + path;
    makeFolders(full.substr(0, full.rfind('/')));
    writeFile(full, text);
}

const char kV2Mounts[] = "30 22 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
// Each v1 controller has its own mount, so the quota files lie under the cpu,cpuacct folder and
// not under memory.
const char kV1Mounts[] =
    "31 22 0:28 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n"
    "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
    "33 31 0:30 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n";

}  // namespace

TEST(CgroupCpuLimit, Version2QuotaOnTheGroupRoundedUp)
{
    TempDir root;
    writeIn(root, "/proc/self/mountinfo", kV2Mounts);
    writeIn(root, "/proc/self/cgroup", "0::/slurm/job7/step0\n");
    writeIn(root, "/sys/fs/cgroup/slurm/job7/step0/cpu.max", "150000 100000\n");
    EXPECT_EQ(cgroupCpuLimit(root.dir()), 2);   // 1.5 CPUs: two threads
}

// The group itself has no quota ("max"), its parent allows 1 CPU and the one above 4, so the
// smallest, 1, wins.
TEST(CgroupCpuLimit, Version2TightestQuotaAboveTheGroup)
{
    TempDir root;
    writeIn(root, "/proc/self/mountinfo", kV2Mounts);
    writeIn(root, "/proc/self/cgroup", "0::/slurm/job7/step0\n");
    writeIn(root, "/sys/fs/cgroup/slurm/job7/step0/cpu.max", "max 100000\n");
    writeIn(root, "/sys/fs/cgroup/slurm/job7/cpu.max", "100000 100000\n");
    writeIn(root, "/sys/fs/cgroup/slurm/cpu.max", "400000 100000\n");
    EXPECT_EQ(cgroupCpuLimit(root.dir()), 1);
}

// 300000 / 100000 gives 3 CPUs. The quota of -1 at the mount's top means none and must not win as
// the smaller number.
TEST(CgroupCpuLimit, Version1QuotaAndPeriod)
{
    TempDir root;
    writeIn(root, "/proc/self/mountinfo", kV1Mounts);
    writeIn(root, "/proc/self/cgroup", "5:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n0::/\n");
    writeIn(root, "/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "300000\n");
    writeIn(root, "/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n");
    writeIn(root, "/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
    writeIn(root, "/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(cgroupCpuLimit(root.dir()), 3);
}

TEST(CgroupCpuLimit, NoQuotaNoFilesOrNoCgroupsMeanNoLimit)
{
    // Zero stands for "no limit", both for an explicit "max" and when there is nothing to read.
    TempDir unlimited;
    writeIn(unlimited, "/proc/self/mountinfo", kV2Mounts);
    writeIn(unlimited, "/proc/self/cgroup", "0::/user.slice\n");
    writeIn(unlimited, "/sys/fs/cgroup/user.slice/cpu.max", "max 100000\n");
    EXPECT_EQ(cgroupCpuLimit(unlimited.dir()), 0);

    TempDir empty;   // no /proc at all
    EXPECT_EQ(cgroupCpuLimit(empty.dir()), 0);
}

TEST(UsableCpuCount, NeverMoreThanTheAffinityMaskAllows)
{
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(affinityCpuCount(), CPU_COUNT(&set));
    EXPECT_GE(usableCpuCount(), 1);
    EXPECT_LE(usableCpuCount(), CPU_COUNT(&set));
}
