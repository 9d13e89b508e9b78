// Both batch tools as a user at a terminal or a render farm meets them:
// progress lines in a log (standard error a file) for a range and a ray
// traced picture past the first second (by the tests' progress clock), none
// with --quiet, none for quick work; one tracing thread
// under `taskset -c 0` and the --threads asked for; usage messages for
// mistyped and repeated options; --help within the terminal's width, in
// groups; --list-controls.
#include "ranges/RenderOptions.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <set>
#include <thread>

namespace {

// Runs the batch tools as real subprocesses and judges them by exit status and by what they print.
// Progress and usage cases let runProgram collect standard error; help and list cases read
// standard output through a shell pipe. Thread cases start the tool without waiting, so that its
// threads can be sampled under /proc before it is reaped. Where modeler-raytrace needs a scene,
// modeler-render writes it first into the test's temporary folder. The thread-sharing rule is
// tested by a direct call, with no subprocess.
int countLines(const std::string& text, const std::string& containing)
{
    int count = 0;
    for (const std::string& line : splitLines(text))
        count += line.find(containing) != std::string::npos ? 1 : 0;
    return count;
}

// The ids of the process's threads named `name` seen so far, from
// /proc/PID/task/*/comm; false once the process has exited (a zombie has no
// threads left).
bool lookForThreads(pid_t pid, const std::string& name, std::set<std::string>& seen)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::string comm = readFile(tasks + "/" + entry->d_name + "/comm");
            if (!comm.empty() && comm.back() == '\n')
                comm.pop_back();
            if (comm == name)
                seen.insert(entry->d_name);
        }
        closedir(dir);
    }
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::string::size_type close = stat.rfind(')');
    return !(stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0));
}

// Watches a run held at its first tiles (MODELER_TEST_HOLD=tiles:0): once it
// is held and `expected` threads named `name` have shown (every tracing
// thread holds at its first tile, so it is there to be seen), the hold is
// released and the watch goes on until the process has exited. Then its
// exit status.
int watchThreads(pid_t pid, const std::string& errorPath, const std::string& name, std::size_t expected,
                 std::set<std::string>& seen)
{
    const bool held = waitForText(pid, errorPath, "held at tiles:0");
    waitWhileRunning(pid, [&] { lookForThreads(pid, name, seen); return !held || seen.size() >= expected; });
    kill(pid, SIGCONT);
    while (lookForThreads(pid, name, seen))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return waitForProgram(pid);
}

// What a shell command writes on standard output.
std::string commandOutput(const std::string& command)
{
    std::string text;
    // popen hands the command to a shell, which is what lets callers put COLUMNS=80 in front of
    // the program. Standard error is not captured.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        // The last block is usually short, so just the bytes read are appended; a count of 0 ends
        // the loop.
        for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, got);
        pclose(pipe);
    }
    return text;
}

// A tool run whose progress clock moves `step` seconds at every reading: 1
// puts every update past the first second, after which progress shows, and
// 0 keeps every run within it, whatever the machine's speed.
ProgramRun runTimed(const char* program, const std::vector<std::string>& args, double step)
{
    ProgramOptions options;
    options.environment = {clockStepSetting(step)};
    return runProgram(program, args, options);
}

// Ray traced pictures of many tiles: modeler-render's with the ground, and
// the exported scene (the creature alone). One thread, which reports every
// tile; with more, only the calling thread's tiles are reported.
const std::vector<std::string> kTiledPicture = {"--size", "320x240", "--threads", "1"};

}  // namespace

// --- Progress where people look -------------------------------------------------

TEST(ToolProgress, RangeWritesLinesToALogAndNothingWhenQuiet)
{
    TempDir out;
    const std::vector<std::string> range = {"--fly", "0", "--frames", "189", "--size", "68x59", "-o",
                                            out.path("f%03d.bmp")};
    const ProgramRun logged = runTimed(MODELER_RENDER_PATH, range, 1);
    ASSERT_EQ(logged.status, 0) << logged.errorText;
    EXPECT_GE(countLines(logged.errorText, "/189 frames ("), 11) << logged.errorText;   // the first, every tenth, the last
    EXPECT_EQ(countLines(logged.errorText, "elapsed, about"), countLines(logged.errorText, "/189 frames (") - 1);
    EXPECT_NE(logged.errorText.find("modeler-render: 189/189 frames (100%), "), std::string::npos) << logged.errorText;

    std::vector<std::string> quiet = range;
    quiet.push_back("--quiet");
    const ProgramRun silent = runTimed(MODELER_RENDER_PATH, quiet, 1);
    ASSERT_EQ(silent.status, 0) << silent.errorText;
    EXPECT_EQ(silent.errorText, "");
}

TEST(ToolProgress, QuickRangePrintsNoProgress)
{
    TempDir out;
    const ProgramRun quick = runTimed(MODELER_RENDER_PATH, {"--fly", "0", "--frames", "10", "--size", "60x50",
                                                            "--quality", "poor", "-o", out.path("f%03d.bmp")}, 0);
    ASSERT_EQ(quick.status, 0) << quick.errorText;
    EXPECT_EQ(quick.errorText, "");
}

TEST(ToolProgress, LongRaytracedPictureShowsProgressInBothTools)
{
    TempDir out;
    std::vector<std::string> render = {"--raytrace", "-o", out.path("r.png")};
    render.insert(render.end(), kTiledPicture.begin(), kTiledPicture.end());
    const ProgramRun rendered = runTimed(MODELER_RENDER_PATH, render, 1);
    ASSERT_EQ(rendered.status, 0) << rendered.errorText;
    EXPECT_NE(rendered.errorText.find("modeler-render: "), std::string::npos);
    EXPECT_NE(rendered.errorText.find(" tiles (100%), "), std::string::npos) << rendered.errorText;
    EXPECT_GE(countLines(rendered.errorText, "elapsed, about"), 1) << rendered.errorText;

    ASSERT_EQ(runProgram(MODELER_RENDER_PATH, {"-o", out.path("scene.ray")}).status, 0);
    std::vector<std::string> trace = {out.path("scene.ray"), "--camera", "view", "-o", out.path("t.png")};
    trace.insert(trace.end(), kTiledPicture.begin(), kTiledPicture.end());
    const ProgramRun traced = runTimed(MODELER_RAYTRACE_PATH, trace, 1);
    ASSERT_EQ(traced.status, 0) << traced.errorText;
    EXPECT_NE(traced.errorText.find("modeler-raytrace: "), std::string::npos);
    EXPECT_NE(traced.errorText.find(" tiles (100%), "), std::string::npos) << traced.errorText;

    render.push_back("-q");
    trace.push_back("--quiet");
    EXPECT_EQ(runTimed(MODELER_RENDER_PATH, render, 1).errorText, "");
    EXPECT_EQ(runTimed(MODELER_RAYTRACE_PATH, trace, 1).errorText, "");
}

TEST(ToolProgress, QuickPictureShowsNothing)
{
    TempDir out;
    const ProgramRun run = runTimed(MODELER_RENDER_PATH, {"--raytrace", "--size", "40x30", "-o", out.path("r.png")}, 0);
    ASSERT_EQ(run.status, 0) << run.errorText;
    EXPECT_EQ(run.errorText, "");
}

// --- Threads --------------------------------------------------------------------

struct ThreadCase {
    // Becomes the last part of the gtest name, so it must be unique in the suite and made of
    // letters, digits and underscores.
    const char* name;
    const char* program;
    std::vector<std::string> extra;   // before the picture options
    std::size_t tracingThreads;       // besides the main thread, which traces too
};

// gtest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// ThreadCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const ThreadCase& c, std::ostream* os)
{
    *os << c.name;
}

class ToolThreads : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(ToolThreads, StartsTheThreadsTheCpusAllow)
{
    const ThreadCase& c = GetParam();
    TempDir out;
    std::vector<std::string> args = {"-c", "0", c.program};
    if (std::string(c.program) == MODELER_RAYTRACE_PATH) {
        ASSERT_EQ(runProgram(MODELER_RENDER_PATH, {"-o", out.path("scene.ray")}).status, 0);
        args.push_back(out.path("scene.ray"));
    } else {
        args.push_back("--raytrace");
    }
    args.insert(args.end(), {"--size", "400x300", "--samples", "3", "-q", "-o", out.path("p.png")});
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ProgramOptions options;
    options.environment = {holdSetting("tiles", 0)};
    const pid_t pid = startProgram("/usr/bin/taskset", args, out.path("errors"), options);
    ASSERT_GT(pid, 0);
    std::set<std::string> tracers;
    ASSERT_EQ(watchThreads(pid, out.path("errors"), "raytrace", c.tracingThreads, tracers), 0)
        << readFile(out.path("errors"));
    EXPECT_NE(readFile(out.path("errors")).find("held at tiles:0"), std::string::npos) << "the trace was never held";
    EXPECT_EQ(tracers.size(), c.tracingThreads);
}

// The expected counts leave out the main thread: --threads 2 gives 1 further tracer, and the
// default on one CPU gives 0.
INSTANTIATE_TEST_SUITE_P(TasksetOneCpu, ToolThreads, ::testing::Values(
    ThreadCase{"RenderDefault", MODELER_RENDER_PATH, {}, 0},
    ThreadCase{"RenderTwoAskedFor", MODELER_RENDER_PATH, {"--threads", "2"}, 1},
    ThreadCase{"RaytraceDefault", MODELER_RAYTRACE_PATH, {}, 0},
    ThreadCase{"RaytraceTwoAskedFor", MODELER_RAYTRACE_PATH, {"--threads", "2"}, 1}),
    [](const ::testing::TestParamInfo<ThreadCase>& info) { return std::string(info.param.name); });

TEST(ToolThreadShare, JobsShareTheUsableCpus)
{
    RenderOptions options;
    options.hasFly = true;
    options.jobs = 2;
    // 8 CPUs over 2 jobs leave 4 threads for each process.
    EXPECT_EQ(raytraceThreadsPerProcess(options, 8), 4);
    options.jobs = 3;
    // 2 / 3 rounds down to 0, which is raised to 1.
    EXPECT_EQ(raytraceThreadsPerProcess(options, 2), 1);   // at least one each
    options.jobs = 1;
    EXPECT_EQ(raytraceThreadsPerProcess(options, 6), 6);
    options.hasThreads = true;
    options.threads = 5;
    EXPECT_EQ(raytraceThreadsPerProcess(options, 2), 5);   // --threads is taken as asked
    RenderOptions single;
    single.jobs = 4;   // no range: no workers
    // Were the 4 jobs counted here, the result would be 1; without a range the single process gets
    // all 4 CPUs.
    EXPECT_EQ(raytraceThreadsPerProcess(single, 4), 4);
}

// --- Usage messages -----------------------------------------------------------

struct MessageCase {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    std::vector<std::string> lines;   // standard error, line by line, exactly
};

void PrintTo(const MessageCase& c, std::ostream* os)
{
    *os << c.name;
}

// Holds no state; each case is one run of one tool with a faulty command line.
class ToolMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ToolMessages, NameTheMistakeInTheOrderTyped)
{
    const MessageCase& c = GetParam();
    const ProgramRun run = runProgram(c.program, c.args);
    EXPECT_EQ(run.status, 2);
    // Comparing whole vectors checks the wording, the order and the number of lines at once, so
    // one extra line on standard error fails the case.
    EXPECT_EQ(splitLines(run.errorText), c.lines) << run.errorText;
}

// Shared by the --resume, --shard and --jobs cases; when the tool's wording for the ranges
// changes, this is the one place to follow it.
const std::string kRangeList = "--fly FIRST --frames COUNT (the flight), --walk FIRST --frames COUNT (the walk), "
                               "--keys FILE (keyframes) or --turntable COUNT";

// SeveralInOrder shows how mistakes are told apart: --zzzzzz resembles no option and gets no
// suggestion, the "2" after --jbos is not reported separately, and --sizee=9x9 is named without
// its value. OutputTwice mixes -o and --output because both spellings count as one option.
INSTANTIATE_TEST_SUITE_P(Both, ToolMessages, ::testing::Values(
    MessageCase{"Misspelt", MODELER_RENDER_PATH, {"--qualty", "high", "-o", "x.png"},
                {"modeler-render: --qualty: did you mean --quality?"}},
    MessageCase{"SeveralInOrder", MODELER_RENDER_PATH, {"--zzzzzz", "--jbos", "2", "--sizee=9x9", "-o", "x.png"},
                {"modeler-render: --zzzzzz: unknown option", "modeler-render: --jbos: did you mean --jobs?",
                 "modeler-render: --sizee: did you mean --size?"}},
    MessageCase{"PosTwice", MODELER_RENDER_PATH, {"--pos", "a.pos", "--pos", "b.pos", "-o", "x.png"},
                {"modeler-render: --pos given twice"}},
    MessageCase{"OutputTwice", MODELER_RENDER_PATH, {"-o", "a.png", "--output", "b.png"},
                {"modeler-render: -o/--output given twice"}},
    MessageCase{"ResumeNeedsARange", MODELER_RENDER_PATH, {"--resume", "-o", "x.png"},
                {"modeler-render: --resume needs a range: " + kRangeList}},
    MessageCase{"ShardNeedsARange", MODELER_RENDER_PATH, {"--shard", "0/2", "-o", "x.png"},
                {"modeler-render: --shard needs a range (" + kRangeList + "), or --raytrace for one picture traced "
                 "in bands"}},
    MessageCase{"JobsNeedARange", MODELER_RENDER_PATH, {"--jobs", "2", "-o", "x.png"},
                {"modeler-render: --jobs needs a range (a single picture is drawn by one process): " + kRangeList}},
    MessageCase{"ThreadsNeedRaytrace", MODELER_RENDER_PATH, {"--threads", "2", "-o", "x.png"},
                {"modeler-render: --threads needs --raytrace (GL drawing takes --jobs)"}},
    MessageCase{"RaytraceMisspelt", MODELER_RAYTRACE_PATH, {"--sampels", "3", "scene.ray", "-o", "x.png"},
                {"modeler-raytrace: --sampels: did you mean --samples?"}},
    MessageCase{"RaytraceTwice", MODELER_RAYTRACE_PATH, {"s.ray", "--threads", "1", "--threads", "2", "-o", "x.png"},
                {"modeler-raytrace: --threads given twice"}}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// --help is written for the terminal's width (COLUMNS), at most 100 columns.
TEST(ToolHelp, FitsTheTerminalsWidth)
{
    for (const char* program : {MODELER_RENDER_PATH, MODELER_RAYTRACE_PATH})
        for (const auto& [columns, widest] : {std::make_pair("80", 80u), std::make_pair("300", 100u)}) {
            // The assignment in front applies to this command alone, not to the test process. A
            // width of 80 is used as given, while 300 is cut to 100.
            const std::string help = commandOutput(std::string("COLUMNS=") + columns + " " + program + " --help");
            EXPECT_NE(help.find("--quiet"), std::string::npos) << program;
            EXPECT_NE(help.find("--threads"), std::string::npos) << program;
            EXPECT_EQ(help.find("Excludes:"), std::string::npos) << program;
            // size() counts bytes, which equal columns as long as the help text is plain ASCII.
            for (const std::string& line : splitLines(help))
                EXPECT_LE(line.size(), widest) << program << " under COLUMNS=" << columns << ": " << line;
        }
}

// modeler-render's options come in groups, in this order.
TEST(ToolHelp, RenderOptionsComeInGroups)
{
    const std::string help = commandOutput(std::string(MODELER_RENDER_PATH) + " --help");
    std::string::size_type at = 0;
    for (const char* group : {"\nOutput:\n", "\nMotion:\n", "\nPose and camera:\n", "\nPicture:\n",
                              "\nRanges and farms:\n", "\nHelp:\n"}) {
        // Each search starts at the heading found before, so a group printed too early is not
        // found and fails the test. The newline in front keeps a match inside a line from counting
        // as a heading.
        const std::string::size_type found = help.find(group, at);
        ASSERT_NE(found, std::string::npos) << group << " in order in\n" << help;
        at = found;
    }
    // A missing --set would give npos, the largest value, and fail this comparison as well.
    EXPECT_LT(help.find("--set NAME=VALUE"), help.find("\nPicture:\n"));   // among the pose options
    EXPECT_GT(help.find("--check"), help.find("\nRanges and farms:\n"));
}

// --list-controls: one control a line, tab-separated for scripts.
TEST(ToolHelp, ListControlsGivesEveryControlForScripts)
{
    const std::string list = commandOutput(std::string(MODELER_RENDER_PATH) + " --list-controls");
    const std::vector<std::string> lines = splitLines(list);
    ASSERT_EQ(lines.size(), 27u) << list;
    EXPECT_EQ(lines[0], "0\tX Position\t-5\t5\t0.1\t0");
    EXPECT_EQ(lines[9], "9\tWave Left Arm\t0\t100\t0.1\t30") << list;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // rfind limited to position 0 is a starts-with test. The tab after the number matters: for
        // control 1, a line starting "10" must not pass.
        EXPECT_EQ(lines[i].rfind(std::to_string(i) + "\t", 0), 0u) << lines[i];
        // Five tabs make six fields; a tab inside a control's name would break the count.
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), '\t'), 5) << lines[i];
    }
}
