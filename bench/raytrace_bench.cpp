// The ray tracer's speed, each figure against a peer or a floor measured in
// the same iterations:
//   TracerVsPovray  modeler-raytrace against POV-Ray 3.7 on the exported
//                   creature at 1280 x 1024, one sample per pixel, the same
//                   threads; whole processes (read, trace, write PNG), run
//                   alternately. POV-Ray renders the converter's diffuse pass
//                   (tests/povray/ray_to_pov.py): every primary and shadow ray
//                   ours casts, with the ambient colour left out.
//   Scaling         100 creatures (5,100 shapes) against one filling the
//                   view, per pixel that shows a shape, in process.
//   ExamplesVsPovray  the same on three example scenes with mirrors and glass
//                   (examples/scenes) at 640 x 480, 2 x 2 samples, depth 5
//                   (POV-Ray's max_trace_level 6: it counts the eye ray), two
//                   threads, POV-Ray rendering the converter's shaded scene.
//   Threads         whole processes: two threads against one, and against
//                   two one-thread processes at once (the machine's limit
//                   for two independent workers).
// Counters: *_ms are medians' inputs, "ratio" the figure report.py shows.
#include "raytrace/Bvh.h"
#include "raytrace/Camera.h"
#include "raytrace/Renderer.h"
#include "rayscene/SceneReader.h"
#include "raytrace/Shapes.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

const int kWidth = 1280, kHeight = 1024;

struct ChildTime {
    double wallMs = 0, cpuMs = 0;
    bool ok = false;
};

// Starts every command at once, output and errors discarded, and waits for
// all: the wall time until the last ends and their CPU time together.
ChildTime runChildren(const std::vector<std::vector<std::string>>& commands)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ChildTime time;
    time.ok = true;
    std::vector<pid_t> pids;
    const auto start = std::chrono::steady_clock::now();
    for (const std::vector<std::string>& args : commands) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
            pids.push_back(pid);
        else
            time.ok = false;
    }
    for (pid_t pid : pids) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        time.ok = time.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        time.cpuMs += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
                      + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    }
    time.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return time;
}

// Runs a program with output and errors discarded; wall and CPU time.
ChildTime runChild(const std::vector<std::string>& args)
{
    return runChildren({args});
}

const std::string& scratch()
{
    static std::string folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/raytrace-bench-XXXXXX";
        folder = mkdtemp(pattern);
        std::atexit([] { std::system(("rm -rf '" + folder + "'").c_str()); });
    }
    return folder;
}

// The creature at start-up, exported by modeler-render, and its POV-Ray pass.
const std::string& creatureScene()
{
    static std::string path;
    if (path.empty()) {
        path = scratch() + "/creature.ray";
        if (!runChild({MODELER_RENDER_PATH, "-o", path}).ok
            || !runChild({"python3", MODELER_SOURCE_DIR "/tests/povray/ray_to_pov.py", path, scratch() + "/creature",
                          std::to_string(kWidth), std::to_string(kHeight), "view"}).ok)
            path = "";
    }
    return path;
}

// Each named total over every iteration as its mean per iteration.
void countPerIteration(benchmark::State& state, std::initializer_list<std::pair<const char*, double>> totals)
{
    for (const auto& total : totals)
        state.counters[total.first] = total.second / double(state.iterations());
}

// A CPU clock's reading: CLOCK_THREAD_CPUTIME_ID for the calling thread,
// CLOCK_PROCESS_CPUTIME_ID for every thread of this process.
double cpuClockMs(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void TracerVsPovray(benchmark::State& state)
{
    const std::string scene = creatureScene();
    if (scene.empty()) {
        state.SkipWithError("cannot export the creature or convert it");
        return;
    }
    const std::string threads = std::to_string(state.range(0));
    double ours = 0, povray = 0, oursCpu = 0, povrayCpu = 0;
    for (auto _ : state) {
        const ChildTime a = runChild({MODELER_RAYTRACE_PATH, scene, "-o", scratch() + "/ours.png", "--size",
                                      std::to_string(kWidth) + "x" + std::to_string(kHeight), "--camera", "view",
                                      "--threads", threads});
        const ChildTime b = runChild({"povray", "+I" + scratch() + "/creature-diffuse.pov", "+O" + scratch() + "/pov.png",
                                      "+W" + std::to_string(kWidth), "+H" + std::to_string(kHeight), "-D", "-A",
                                      "+WT" + threads, "File_Gamma=1.0"});
        if (!a.ok || !b.ok) {
            state.SkipWithError(!a.ok ? "modeler-raytrace failed" : "povray failed");
            return;
        }
        state.SetIterationTime(a.wallMs / 1e3);
        ours += a.wallMs;
        povray += b.wallMs;
        oursCpu += a.cpuMs;
        povrayCpu += b.cpuMs;
    }
    countPerIteration(state, {{"ours_ms", ours}, {"povray_ms", povray}});
    state.counters["ratio"] = povray / ours;            // POV-Ray's time over ours: our speed-up
    state.counters["cpu_ratio"] = povrayCpu / oursCpu;
}
BENCHMARK(TracerVsPovray)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Example scenes with reflection and refraction, by number: their files.
const std::vector<std::vector<std::string>>& exampleScenes()
{
    static const std::vector<std::vector<std::string>> scenes = {
        {"creature-stage.ray", "creature.ray"}, {"refracting-cylinder.ray"}, {"transparent-spheres.ray"}};
    return scenes;
}

void ExamplesVsPovray(benchmark::State& state)
{
    const std::vector<std::string>& files = exampleScenes()[std::size_t(state.range(0))];
    const std::string prefix = scratch() + "/example" + std::to_string(state.range(0));
    std::vector<std::string> convert = {"python3", MODELER_SOURCE_DIR "/tests/povray/ray_to_pov.py", "--shaded", prefix,
                                        "640", "480"};
    std::vector<std::string> ours = {MODELER_RAYTRACE_PATH, "-o", scratch() + "/ours.png", "--size", "640x480",
                                     "--samples", "2", "--depth", "5", "--threads", "2", "-q"};
    for (const std::string& file : files) {
        convert.push_back(MODELER_SOURCE_DIR "/examples/scenes/" + file);
        ours.push_back(MODELER_SOURCE_DIR "/examples/scenes/" + file);
    }
    if (!runChild(convert).ok) {
        state.SkipWithError("cannot convert the scene");
        return;
    }
    double oursMs = 0, povrayMs = 0, oursCpu = 0, povrayCpu = 0;
    for (auto _ : state) {
        // POV-Ray's +AM1 +R2 +A0.0: 2 x 2 samples in every pixel, as --samples 2.
        const ChildTime a = runChild(ours);
        const ChildTime b = runChild({"povray", "+I" + prefix + ".pov", "+O" + scratch() + "/pov.png", "+W640", "+H480",
                                      "-D", "+A0.0", "+AM1", "+R2", "+WT2", "File_Gamma=1.0"});
        if (!a.ok || !b.ok) {
            state.SkipWithError(!a.ok ? "modeler-raytrace failed" : "povray failed");
            return;
        }
        state.SetIterationTime(a.wallMs / 1e3);
        oursMs += a.wallMs;
        povrayMs += b.wallMs;
        oursCpu += a.cpuMs;
        povrayCpu += b.cpuMs;
    }
    countPerIteration(state, {{"ours_ms", oursMs}, {"povray_ms", povrayMs}});
    state.counters["ratio"] = povrayMs / oursMs;
    state.counters["cpu_ratio"] = povrayCpu / oursCpu;
}
BENCHMARK(ExamplesVsPovray)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

Scene loadCreature()
{
    Scene scene;
    if (!creatureScene().empty())
        readSceneFile(creatureScene(), scene, nullptr);
    return scene;
}

// The scene moved in eye space by `offset`.
void addMoved(Scene& to, const Scene& from, Vec3 offset)
{
    for (const Quadric& q : from.quadrics) {
        Affine toWorld = q.toWorld;
        for (int r = 0; r < 3; ++r)
            toWorld.m[r][3] += offset[r];
        addQuadric(to, toWorld, q.kind, q.height, q.r0, q.r1, from.materials[q.material], q.capped);
    }
    for (const Triangle& t : from.triangles)
        addTriangle(to, t.p0 + offset, t.p0 + t.e1 + offset, t.p0 + t.e2 + offset, from.materials[t.material]);
}

// One creature brought near enough to fill the view's height.
Scene framedCreature(const Scene& one)
{
    Vec3 lo(1e300, 1e300, 1e300), hi = -lo;
    for (const Quadric& q : one.quadrics) {
        Vec3 a, b;
        quadricBounds(q, a, b);
        lo = minVec(lo, a);
        hi = maxVec(hi, b);
    }
    const Vec3 centre = (lo + hi) * 0.5;
    const double distance = (hi.y - lo.y) / 2 / std::tan(15 * 3.14159265358979 / 180) * 1.05;
    Scene framed;
    framed.lights = one.lights;
    addMoved(framed, one, Vec3(-centre.x, -centre.y, -distance - centre.z));
    return framed;
}

// 100 copies of the creature on a 10 x 10 grid 30 units further away, in
// eye space, so together they fill most of the view.
Scene hundredCreatures(const Scene& one)
{
    Scene many;
    many.lights = one.lights;
    for (int i = 0; i < 100; ++i)
        addMoved(many, one, Vec3((i % 10 - 4.5) * 3.3, (i / 10 - 4.5) * 2.6 + 1.4, -30));
    return many;
}

// One picture's wall time; with one thread, `cpuMs` gets the calling
// thread's CPU time, which other load on the machine disturbs far less.
double traceMs(const Scene& scene, const Bvh& bvh, int threads, double* coverage = nullptr, double* cpuMs = nullptr)
{
    RenderSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.threads = threads;
    const double cpuStart = cpuClockMs(CLOCK_THREAD_CPUTIME_ID);
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::uint8_t> image =
        renderImage(scene, bvh, PinholeCamera::modelerView(kWidth, kHeight), settings);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (cpuMs != nullptr)
        *cpuMs = cpuClockMs(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
    if (coverage != nullptr) {
        long lit = 0;
        for (std::size_t i = 0; i < image.size(); i += 3)
            lit += image[i] != 0 || image[i + 1] != 0 || image[i + 2] != 0;
        *coverage = double(lit) / (kWidth * kHeight);
    }
    return ms;
}

// Time per pixel that shows a shape: each picture's time over the share of
// its pixels that are not background, the creature framed to fill the view;
// one thread, CPU time.
void Scaling(benchmark::State& state)
{
    const Scene one = framedCreature(loadCreature());
    const Scene many = hundredCreatures(loadCreature());
    const Bvh oneBvh(one), manyBvh(many);
    double oneMs = 0, manyMs = 0, oneCover = 0, manyCover = 0;
    for (auto _ : state) {
        double cpu = 0;
        traceMs(one, oneBvh, 1, &oneCover, &cpu);
        oneMs += cpu;
        traceMs(many, manyBvh, 1, &manyCover, &cpu);
        manyMs += cpu;
        state.SetIterationTime(cpu / 1e3);
    }
    state.counters["shapes"] = double(many.quadrics.size() + many.triangles.size());
    countPerIteration(state, {{"one_ms", oneMs}, {"hundred_ms", manyMs}});
    state.counters["one_coverage"] = oneCover;
    state.counters["hundred_coverage"] = manyCover;
    state.counters["whole_ratio"] = manyMs / oneMs;
    state.counters["ratio"] = (manyMs / manyCover) / (oneMs / oneCover);
}
BENCHMARK(Scaling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The tracer as a whole process (read, trace, write the PNG), with two
// threads and with one, against the machine's own limit for two independent
// workers: two one-thread processes on the same scene at once. The three
// take turns to go first. Speed-up = one thread's time / two threads';
// limit = 2 x one process's time / the pair's; "ratio" = speed-up / limit.
void Threads(benchmark::State& state)
{
    const std::string scene = creatureScene();
    if (scene.empty()) {
        state.SkipWithError("cannot export the creature");
        return;
    }
    auto command = [&](const std::string& threads, const std::string& out) {
        return std::vector<std::string>{MODELER_RAYTRACE_PATH, scene, "-o", scratch() + "/" + out, "--size",
                                        std::to_string(kWidth) + "x" + std::to_string(kHeight), "--camera", "view",
                                        "--threads", threads};
    };
    double oneMs = 0, twoMs = 0, pairMs = 0, oneCpu = 0, twoCpu = 0, pairCpu = 0;
    int turn = 0;
    for (auto _ : state) {
        ChildTime one, two, pair;
        for (int k = 0; k < 3; ++k) {
            switch ((turn + k) % 3) {
            case 0: one = runChild(command("1", "one.png")); break;
            case 1: two = runChild(command("2", "two.png")); break;
            default: pair = runChildren({command("1", "a.png"), command("1", "b.png")}); break;
            }
        }
        ++turn;
        if (!one.ok || !two.ok || !pair.ok) {
            state.SkipWithError("modeler-raytrace failed");
            return;
        }
        state.SetIterationTime(two.wallMs / 1e3);
        oneMs += one.wallMs;
        twoMs += two.wallMs;
        pairMs += pair.wallMs;
        oneCpu += one.cpuMs;
        twoCpu += two.cpuMs;
        pairCpu += pair.cpuMs;
    }
    countPerIteration(state, {{"one_thread_ms", oneMs},
                              {"two_threads_ms", twoMs},
                              {"two_processes_ms", pairMs},
                              {"one_thread_cpu_ms", oneCpu},
                              {"two_threads_cpu_ms", twoCpu},
                              {"two_processes_cpu_ms", pairCpu}});   // CPU of both processes together
    state.counters["speed_up"] = oneMs / twoMs;
    state.counters["limit"] = 2 * oneMs / pairMs;
    state.counters["ratio"] = (oneMs / twoMs) / (2 * oneMs / pairMs);
    state.counters["cpu_ratio"] = twoCpu / oneCpu;            // work with two threads over work with one
}
BENCHMARK(Threads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// The tracing alone, in this process (no start-up, scene reading or
// encoding): the same picture with two threads and with one, in turns, so
// the speed-up of the tiles themselves can be told from what the whole
// tool adds around them.
void TraceLoopThreads(benchmark::State& state)
{
    const Scene scene = loadCreature();
    const Bvh bvh(scene);
    double oneMs = 0, twoMs = 0, oneCpu = 0, twoCpu = 0;
    int turn = 0;
    for (auto _ : state) {
        double twoThisTurn = 0;
        for (int k = 0; k < 2; ++k) {
            const int threads = (turn + k) % 2 == 0 ? 1 : 2;
            const double cpuStart = cpuClockMs(CLOCK_PROCESS_CPUTIME_ID);
            const double ms = traceMs(scene, bvh, threads);
            (threads == 1 ? oneMs : twoMs) += ms;
            (threads == 1 ? oneCpu : twoCpu) += cpuClockMs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
            if (threads == 2)
                twoThisTurn = ms;
        }
        ++turn;
        state.SetIterationTime(twoThisTurn / 1e3);
    }
    countPerIteration(state, {{"one_thread_ms", oneMs},
                              {"two_threads_ms", twoMs},
                              {"one_thread_cpu_ms", oneCpu},
                              {"two_threads_cpu_ms", twoCpu}});
    state.counters["speed_up"] = oneMs / twoMs;
}
BENCHMARK(TraceLoopThreads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
