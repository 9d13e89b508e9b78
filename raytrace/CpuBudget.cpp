// The CPU budget: sched_getaffinity, and the quota files of the cgroup
// hierarchies mounted in this mount namespace.
#include "raytrace/CpuBudget.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> splitOn(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

struct CgroupMount {
    std::string root;         // the folder of the hierarchy mounted there
    std::string mountPoint;
};

// The mount of the v2 hierarchy (`v1Controller` empty) or of the v1
// hierarchy holding that controller.
bool findMount(const std::string& mountinfo, const std::string& v1Controller, CgroupMount& mount)
{
    std::istringstream lines(mountinfo);
    std::string line;
    while (std::getline(lines, line)) {
        // ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [TAGS...] - TYPE SOURCE SUPEROPTIONS
        const std::string::size_type dash = line.find(" - ");
        if (dash == std::string::npos)
            continue;
        std::istringstream head(line.substr(0, dash)), tail(line.substr(dash + 3));
        std::string id, parent, device, root, mountPoint, type, source, superOptions;
        head >> id >> parent >> device >> root >> mountPoint;
        tail >> type >> source >> superOptions;
        const bool wanted = v1Controller.empty()
                                ? type == "cgroup2"
                                : type == "cgroup" && [&] {
                                      const std::vector<std::string> options = splitOn(superOptions, ',');
                                      return std::find(options.begin(), options.end(), v1Controller) != options.end();
                                  }();
        if (wanted) {
            mount = {root, mountPoint};
            return true;
        }
    }
    return false;
}

// The process's group in the v2 hierarchy ("0::PATH") or in the v1
// hierarchy listing `v1Controller`.
bool findGroup(const std::string& procCgroup, const std::string& v1Controller, std::string& group)
{
    std::istringstream lines(procCgroup);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string::size_type first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::vector<std::string> names = splitOn(controllers, ',');
        const bool wanted = v1Controller.empty() ? line.compare(0, 3, "0::") == 0
                                                 : std::find(names.begin(), names.end(), v1Controller) != names.end();
        if (wanted) {
            group = line.substr(second + 1);
            return true;
        }
    }
    return false;
}

// The group's folders from its own up to the mount point, under `root`.
std::vector<std::string> groupFolders(const std::string& root, const CgroupMount& mount, const std::string& group)
{
    std::string relative = group;
    if (mount.root != "/" && relative.compare(0, mount.root.size(), mount.root) == 0)
        relative = relative.substr(mount.root.size());
    else if (mount.root != "/")
        relative.clear();   // a group outside the mounted part: only the mount's own limit is known
    const std::string base = root + (mount.mountPoint == "/" ? "" : mount.mountPoint);
    std::vector<std::string> folders;
    while (!relative.empty() && relative != "/") {
        folders.push_back(base + relative);
        relative = relative.substr(0, relative.rfind('/'));
    }
    folders.push_back(base);
    return folders;
}

// Quota / period in CPUs, rounded up; 0 for no limit or no file.
int cpusOf(double quota, double period)
{
    if (!(quota > 0) || !(period > 0))
        return 0;
    return std::max(1, int(std::ceil(quota / period - 1e-9)));
}

int tighter(int limit, int cpus)
{
    return cpus > 0 && (limit == 0 || cpus < limit) ? cpus : limit;
}

}  // namespace

int affinityCpuCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    return CPU_COUNT(&set);
}

int cgroupCpuLimit(const std::string& root)
{
    const std::string procCgroup = readText(root + "/proc/self/cgroup");
    const std::string mountinfo = readText(root + "/proc/self/mountinfo");
    int limit = 0;
    CgroupMount mount;
    std::string group;
    if (findMount(mountinfo, "", mount) && findGroup(procCgroup, "", group))
        for (const std::string& folder : groupFolders(root, mount, group)) {
            std::istringstream max(readText(folder + "/cpu.max"));   // "QUOTA PERIOD" or "max PERIOD"
            std::string quota;
            double period = 0;
            if (max >> quota >> period && quota != "max")
                limit = tighter(limit, cpusOf(std::atof(quota.c_str()), period));
        }
    if (findMount(mountinfo, "cpu", mount) && findGroup(procCgroup, "cpu", group))
        for (const std::string& folder : groupFolders(root, mount, group)) {
            const double quota = std::atof(readText(folder + "/cpu.cfs_quota_us").c_str());   // -1: none
            const double period = std::atof(readText(folder + "/cpu.cfs_period_us").c_str());
            limit = tighter(limit, cpusOf(quota, period));
        }
    return limit;
}

int usableCpuCount()
{
    int cpus = affinityCpuCount();
    if (cpus <= 0) {
        const unsigned hardware = std::thread::hardware_concurrency();
        cpus = hardware == 0 ? 1 : int(hardware);
    }
    const int quota = cgroupCpuLimit();
    return std::max(1, quota > 0 ? std::min(cpus, quota) : cpus);
}
