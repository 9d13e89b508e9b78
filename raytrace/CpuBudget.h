// How many CPUs this process may really use: the CPUs its affinity mask
// allows (taskset, a scheduler's binding), lowered by a CPU quota of its
// control group (a container's or a Slurm task's limit). The machine's core
// count is the wrong default for threads: a task given one CPU of a large
// node would start a thread per core and share that one CPU among them.
#pragma once

#include <string>

// At least 1.
int usableCpuCount();

// The CPUs the process's affinity mask allows; 0 when it cannot be read.
int affinityCpuCount();

// The CPU quota of the process's control group or any group above it, in
// whole CPUs rounded up (1.5 CPUs allow 2 threads); 0 when there is none.
// Reads cgroup v2's cpu.max or v1's cpu.cfs_quota_us and cpu.cfs_period_us,
// finding the groups through /proc/self/cgroup and /proc/self/mountinfo, all
// under `root` ("" for the real system; a folder of fake files in tests).
int cgroupCpuLimit(const std::string& root = std::string());
