// Export speed of the headless renderer over the whole 189-frame flight at
// 340 x 296: draws alone, draws written as BMP, PNG and binary glTF (the tool's own
// per-frame path, in process), and the tool itself with one and two worker
// processes, as one .mp4 video and as one animated .glb. Frames per second
// are the "frames_per_s" counter; compare the in-process rows for the cost
// of writing, the Jobs rows for the speed-up.
// On a shared machine the other load decides the wall times; run it in a
// session of its own with a raised group priority to measure the tool:
//   setsid sh -c 'echo -20 > /proc/self/autogroup; build-render/bench/export_bench'
#include "app/Controls.h"
#include "app/ModelerApplication.h"
#include "capture/HeadlessScene.h"
#include "ranges/OutputPattern.h"
#include "workers/FrameRender.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const int kFrames = 189;

// A scratch folder for the written frames, removed at exit.
const std::string& scratchFolder()
{
    static std::string folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/export-bench-XXXXXX";
        folder = mkdtemp(pattern);
        std::atexit([] { std::system(("rm -rf '" + folder + "'").c_str()); });
    }
    return folder;
}

// The ground texture is read relative to the repository top, by the tool too.
void enterRepositoryTop()
{
    if (chdir(MODELER_SOURCE_DIR) != 0)
        std::abort();
}

// The scene at the flight's start (animation on, Fly at 0), made once.
HeadlessScene& flightScene(ControlState& start)
{
    static HeadlessScene* scene = nullptr;
    static ControlState initial;
    if (scene == nullptr) {
        enterRepositoryTop();
        scene = new HeadlessScene;
        scene->init(340, 296);
        ModelerApplication::instance()->setControlValue(ANIMATE_FLY, 0);
        ModelerApplication::instance()->setAnimating(true);
        initial = scene->saveState();
        std::string error;
        if (!scene->createContext(&error))
            std::abort();
    }
    start = initial;
    return *scene;
}

void reportFrames(benchmark::State& state)
{
    state.counters["frames_per_s"] =
        benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The flight's draws with nothing written. The GL driver defers the work, so
// each draw is finished by reading back one pixel, which waits for the whole
// frame (glFinish does too, but costs several times more here).
void BM_FlightDrawOnly(benchmark::State& state)
{
    ControlState start;
    HeadlessScene& scene = flightScene(start);
    unsigned char pixel[3];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (auto _ : state) {
        scene.restoreState(start);
        scene.primeContext();
        for (int i = 0; i < kFrames; ++i) {
            scene.draw();
            glReadPixels(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
        }
    }
    reportFrames(state);
}
BENCHMARK(BM_FlightDrawOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()
    ->Iterations(1)->Repetitions(3);

// The flight through the tool's per-frame path: draw, read back, write.
void BM_FlightExport(benchmark::State& state, OutputKind kind, const char* name)
{
    ControlState start;
    HeadlessScene& scene = flightScene(start);
    OutputPattern pattern;
    pattern.parse(scratchFolder() + "/" + name, nullptr);
    RangePlan plan;
    plan.count = kFrames;
    plan.kind = kind;
    plan.pattern = &pattern;
    for (auto _ : state) {
        scene.restoreState(start);
        scene.primeContext();
        std::string error;
        for (int i = 0; i < kFrames; ++i)
            if (!renderFrame(scene, plan, i, &error)) {
                state.SkipWithError(error.c_str());
                return;
            }
    }
    reportFrames(state);
}
BENCHMARK_CAPTURE(BM_FlightExport, Bmp, BMP_OUTPUT, "fly%03d.bmp")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1)->Repetitions(3);
BENCHMARK_CAPTURE(BM_FlightExport, Png, PNG_OUTPUT, "fly%03d.png")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1)->Repetitions(3);
BENCHMARK_CAPTURE(BM_FlightExport, Glb, GLB_OUTPUT, "fly%03d.glb")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1)->Repetitions(3);

// The tool as a user runs it, wall clock: start-up, the flight, every file.
// "tool_cpu_s" is the CPU time the tool and its workers used per run, which
// the other load on a shared machine does not change; "tool_sys_s" the part
// of it spent in the kernel (page faults, writes, syncs).
void BM_ToolFlight(benchmark::State& state, const char* name)
{
    enterRepositoryTop();
    const std::string jobs = std::to_string(state.range(0));
    const std::string output = scratchFolder() + "/" + name;
    std::vector<std::string> args = {MODELER_RENDER_PATH, "--fly", "0", "--frames", std::to_string(kFrames),
                                     "--jobs", jobs, "-o", output};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    double childSeconds = 0, childSystemSeconds = 0;
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, MODELER_RENDER_PATH, nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start modeler-render");
            return;
        }
        int status = 0;
        rusage usage;
        wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("modeler-render failed");
            return;
        }
        childSeconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                        + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
        childSystemSeconds += double(usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_stime.tv_usec);
    }
    reportFrames(state);
    state.counters["tool_cpu_s"] = benchmark::Counter(childSeconds, benchmark::Counter::kAvgIterations);
    state.counters["tool_sys_s"] = benchmark::Counter(childSystemSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_ToolFlight, Bmp, "tool%03d.bmp")->ArgName("Jobs")->Arg(1)->Arg(2)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK_CAPTURE(BM_ToolFlight, Png, "tool%03d.png")->ArgName("Jobs")->Arg(1)->Arg(2)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK_CAPTURE(BM_ToolFlight, Glb, "tool%03d.glb")->ArgName("Jobs")->Arg(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
// The whole flight as one animated file.
BENCHMARK_CAPTURE(BM_ToolFlight, Animated, "tool.glb")->ArgName("Jobs")->Arg(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK_CAPTURE(BM_ToolFlight, Mp4, "tool.mp4")->ArgName("Jobs")->Arg(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace
