// Ranges on a cluster, measured with the real tool over the whole 189-frame
// flight at 340 x 296 to PNG: the tool with its durable saves against the
// same run with every fsync made a no-op (no_sync.so preloaded), and a range
// split by --shard over two processes started together against one process
// with --jobs 2. Wall clock per run; "tool_cpu_s" is the CPU time of the
// processes, which other load on a shared machine does not change.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const int kFrames = 189;

const std::string& scratchFolder()
{
    static std::string folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/cluster-bench-XXXXXX";
        folder = mkdtemp(pattern);
        std::atexit([] { std::system(("rm -rf '" + folder + "'").c_str()); });
    }
    return folder;
}


// Starts modeler-render from the repository top (for the ground texture);
// `preload` goes into LD_PRELOAD when not empty.
pid_t startTool(std::vector<std::string> args, const std::string& preload)
{
    args.insert(args.begin(), MODELER_RENDER_PATH);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0)
            environment.push_back(*e);
    if (!preload.empty())
        environment.push_back("LD_PRELOAD=" + preload);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    if (chdir(MODELER_SOURCE_DIR) != 0)
        return -1;
    pid_t pid = -1;
    if (posix_spawn(&pid, MODELER_RENDER_PATH, nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// Waits for the process; adds its CPU seconds. False unless it exited 0.
bool finishTool(pid_t pid, double& cpuSeconds)
{
    int status = 0;
    rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    cpuSeconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                  + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> flightArgs(const std::string& output)
{
    return {"--fly", "0", "--frames", std::to_string(kFrames), "-o", scratchFolder() + "/" + output};
}

void report(benchmark::State& state, double cpuSeconds)
{
    state.counters["frames_per_s"] =
        benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["tool_cpu_s"] = benchmark::Counter(cpuSeconds, benchmark::Counter::kAvgIterations);
}

// One process, the flight to PNG: durable saves (0) or syncs skipped (1).
void BM_FlightSaves(benchmark::State& state)
{
    const std::string preload = state.range(0) == 1 ? NO_SYNC_PATH : "";
    double cpuSeconds = 0;
    for (auto _ : state) {
        const pid_t pid = startTool(flightArgs("saves%03d.png"), preload);
        if (pid < 0 || !finishTool(pid, cpuSeconds)) {
            state.SkipWithError("modeler-render failed");
            return;
        }
    }
    report(state, cpuSeconds);
}
BENCHMARK(BM_FlightSaves)->ArgName("NoSync")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1)->Repetitions(3);

// The flight split two ways: one process with --jobs 2 (0), or two processes
// with --shard 0/2 and 1/2 started together (1), timed until both end.
void BM_FlightTwoWays(benchmark::State& state)
{
    const bool shards = state.range(0) == 1;
    double cpuSeconds = 0;
    for (auto _ : state) {
        std::vector<pid_t> pids;
        if (shards) {
            for (const char* shard : {"0/2", "1/2"}) {
                std::vector<std::string> args = flightArgs("shard%03d.png");
                args.insert(args.end(), {"--shard", shard});
                pids.push_back(startTool(args, ""));
            }
        } else {
            std::vector<std::string> args = flightArgs("jobs%03d.png");
            args.insert(args.end(), {"--jobs", "2"});
            pids.push_back(startTool(args, ""));
        }
        bool ok = true;
        for (pid_t pid : pids)
            ok = pid > 0 && finishTool(pid, cpuSeconds) && ok;
        if (!ok) {
            state.SkipWithError("modeler-render failed");
            return;
        }
    }
    report(state, cpuSeconds);
}
BENCHMARK(BM_FlightTwoWays)->ArgName("Shards")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1)->Repetitions(3);

}  // namespace
