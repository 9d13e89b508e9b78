// Start-up of the modeler against the floor: a minimal FLTK program with one
// Fl_Gl_Window that draws one empty frame (startup_floor). Both run under the
// X display in DISPLAY (the report runs this under a private Xvfb) from the
// repository top, so the modeler finds Textures/grass.bmp, with the
// first_frame_probe library preloaded (see its header): the time counts from
// just before the program is started to the moment its first frame has
// reached the X server, and the peak resident set is the process's ru_maxrss
// up to that frame.
//
// Each iteration starts the modeler once and the floor once, alternating
// which goes first, so both see the same machine load; one untimed start of
// each comes first (page cache, GL shader cache). The counters are medians
// over the iterations: modeler_ms, floor_ms, ratio (modeler / floor, goal
// at most 1.3), modeler_peak_mib, floor_peak_mib and memory_ratio (goal at
// most 1.3), and the CPU time both used (modeler_cpu_ms, floor_cpu_ms,
// cpu_ratio), which other load on the machine does not stretch as it does
// wall time. The reported time is the modeler's.
// Run: startup_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const int kTimeoutMs = 60000;   // a start that takes longer has hung

struct Launch {
    bool ok = false;
    double seconds = 0;    // start to first frame on the server
    double peakMib = 0;    // ru_maxrss up to then
    double cpuSeconds = 0; // user and system time of all its threads
    std::string error;
};

long long monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Starts `program` with the probe preloaded and waits for it to end at its
// first frame.
Launch launch(const char* program)
{
    Launch result;
    char stampPath[] = "/tmp/startup-bench-XXXXXX";
    const int stampFd = mkstemp(stampPath);
    if (stampFd < 0) {
        result.error = "cannot make a temporary file";
        return result;
    }
    close(stampFd);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LD_PRELOAD=", 0) != 0 && entry.rfind("FIRST_FRAME_FILE=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back(std::string("LD_PRELOAD=") + FIRST_FRAME_PROBE_PATH);
    env.push_back(std::string("FIRST_FRAME_FILE=") + stampPath);
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {&arg0[0], nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

    const long long startNs = monotonicNs();
    pid_t pid;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        unlink(stampPath);
        result.error = std::string("cannot start ") + program;
        return result;
    }

    // Wait for the end with a limit: a pidfd becomes readable when it ends.
    const int pidFd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0) {
        pollfd watch{pidFd, POLLIN, 0};
        if (poll(&watch, 1, kTimeoutMs) == 0)
            kill(pid, SIGKILL);
        close(pidFd);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }

    long long frameNs = 0;
    FILE* stamp = std::fopen(stampPath, "r");
    const bool stamped = stamp != nullptr && std::fscanf(stamp, "%lld", &frameNs) == 1;
    if (stamp != nullptr)
        std::fclose(stamp);
    unlink(stampPath);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !stamped) {
        result.error = std::string(program) + " did not reach its first frame (no display, or it failed)";
        return result;
    }
    result.ok = true;
    result.seconds = double(frameNs - startNs) * 1e-9;
    result.peakMib = double(usage.ru_maxrss) / 1024.0;   // ru_maxrss is in KiB
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_StartUp(benchmark::State& state)
{
    if (getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no X display (DISPLAY is unset); run under xvfb-run");
        return;
    }
    if (chdir(MODELER_SOURCE_DIR) != 0) {   // the modeler reads Textures/grass.bmp from there
        state.SkipWithError("cannot enter the source tree");
        return;
    }
    for (const char* program : {MODELER_PATH, FLOOR_PATH}) {   // untimed first starts
        const Launch warm = launch(program);
        if (!warm.ok) {
            state.SkipWithError(warm.error.c_str());
            return;
        }
    }

    std::vector<double> modelerSeconds, floorSeconds, modelerMib, floorMib, modelerCpu, floorCpu;
    bool modelerFirst = true;
    for (auto _ : state) {
        Launch modeler, floor;
        if (modelerFirst) {
            modeler = launch(MODELER_PATH);
            floor = launch(FLOOR_PATH);
        } else {
            floor = launch(FLOOR_PATH);
            modeler = launch(MODELER_PATH);
        }
        modelerFirst = !modelerFirst;
        if (!modeler.ok || !floor.ok) {
            state.SkipWithError((modeler.ok ? floor.error : modeler.error).c_str());
            return;
        }
        state.SetIterationTime(modeler.seconds);
        modelerSeconds.push_back(modeler.seconds);
        floorSeconds.push_back(floor.seconds);
        modelerMib.push_back(modeler.peakMib);
        floorMib.push_back(floor.peakMib);
        modelerCpu.push_back(modeler.cpuSeconds);
        floorCpu.push_back(floor.cpuSeconds);
    }
    const double modelerMs = median(modelerSeconds) * 1e3, floorMs = median(floorSeconds) * 1e3;
    const double modelerPeak = median(modelerMib), floorPeak = median(floorMib);
    state.counters["modeler_ms"] = modelerMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = modelerMs / floorMs;
    state.counters["modeler_peak_mib"] = modelerPeak;
    state.counters["floor_peak_mib"] = floorPeak;
    state.counters["memory_ratio"] = modelerPeak / floorPeak;
    const double modelerCpuMs = median(modelerCpu) * 1e3, floorCpuMs = median(floorCpu) * 1e3;
    state.counters["modeler_cpu_ms"] = modelerCpuMs;
    state.counters["floor_cpu_ms"] = floorCpuMs;
    state.counters["cpu_ratio"] = modelerCpuMs / floorCpuMs;
}
BENCHMARK(BM_StartUp)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
