// Stops that clean up: modeler-raytrace stopped by each stop signal leaves
// no file, says so once and ends by the signal; modeler-render whose
// standard error is closed (`2>&1 | head`) stops as by any other signal; a
// stop during a video's final write publishes nothing; the temporaries a
// killed run leaves are removed by the next run over the same output.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Polls `condition` every few milliseconds for up to `seconds`.
template <typename Condition>
bool waitFor(Condition condition, int seconds)
{
    const auto limit = Clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (Clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Whether the child has not ended yet (it stays there to be waited for).
bool running(pid_t pid)
{
    siginfo_t info = {};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

int occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::string::size_type at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class StoppedRaytrace : public ::testing::TestWithParam<int> {};

// A long trace: its temporary appears at the start; the signal then stops
// it before it is done.
TEST_P(StoppedRaytrace, LeavesNoFileSaysSoOnceAndEndsByTheSignal)
{
    const int signal = GetParam();
    TempDir scene, out, logs;
    ASSERT_EQ(runProgram(MODELER_RENDER_PATH, {"-o", scene.path("s.ray")}).status, 0);
    ProgramOptions options;
    options.ownProcessGroup = true;
    const pid_t pid = startProgram(MODELER_RAYTRACE_PATH,
                                   {scene.path("s.ray"), "--size", "1600x1200", "--samples", "16", "--threads", "2",
                                    "-o", out.path("picture.png")},
                                   logs.path("stderr"), options);
    ASSERT_GT(pid, 0);
    const bool started = waitFor([&] { return !listFolder(out.dir()).empty() || !running(pid); }, 30);
    kill(pid, signal);
    const int status = waitForProgram(pid);
    const std::string errorText = readFile(logs.path("stderr"));
    ASSERT_TRUE(started) << errorText;
    EXPECT_EQ(status, -signal) << errorText;
    EXPECT_EQ(occurrences(errorText, "stopped by signal " + std::to_string(signal)), 1) << errorText;
    EXPECT_TRUE(listFolder(out.dir()).empty()) << listFolder(out.dir()).front();
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedRaytrace, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// `modeler-render ... 2>&1 | head -c 10`: the reader goes after ten bytes,
// the next progress line raises SIGPIPE, and the run stops like any other.
TEST(StoppedRender, AClosedStandardErrorStopsTheRunCleanly)
{
    for (const char* jobs : {"1", "2"}) {
        TempDir out;
        const std::string command = "set -o pipefail; '" + std::string(MODELER_RENDER_PATH)
                                    + "' --fly 0 --frames 189 --size 68x59 --jobs " + jobs + " -o '"
                                    + out.path("f%03d.png") + "' 2>&1 | head -c 10 >/dev/null";
        const ProgramRun run = runProgram("/bin/bash", {"-c", command});
        EXPECT_EQ(run.status, 128 + SIGPIPE) << "--jobs " << jobs << ": " << run.errorText;
        for (const std::string& name : listFolder(out.dir()))
            EXPECT_TRUE(name[0] != '.' || name == ".f%03d.png.settings") << "--jobs " << jobs << ": " << name;
        EXPECT_LT(listOutputs(out.dir()).size(), 189u);
    }
}

// Stopped once every frame is drawn, while the GIF's palette is made and
// the file written: nothing is published.
TEST(StoppedRender, AStopDuringTheFinalWritePublishesNothing)
{
    TempDir out, logs;
    ProgramOptions options;
    options.ownProcessGroup = true;
    const pid_t pid = startProgram(MODELER_RENDER_PATH,
                                   {"--fly", "0", "--frames", "189", "--quality", "poor", "--fps", "25", "-o",
                                    out.path("flight.gif")},
                                   logs.path("stderr"), options);
    ASSERT_GT(pid, 0);
    const bool drawn = waitFor(
        [&] { return readFile(logs.path("stderr")).find("189/189 frames") != std::string::npos || !running(pid); },
        60);
    kill(pid, SIGTERM);
    const int status = waitForProgram(pid);
    const std::string errorText = readFile(logs.path("stderr"));
    ASSERT_TRUE(drawn) << errorText;
    EXPECT_EQ(status, -SIGTERM) << errorText;
    EXPECT_TRUE(listFolder(out.dir()).empty()) << listFolder(out.dir()).front();
}

// Temporaries under the names a save gives them (".NAME." and six random
// characters), as a killed run on a file system without unnamed files
// leaves them, go with the next run over the same output; other files stay.
TEST(StoppedRender, TheNextRunRemovesTheTemporariesOfItsOutput)
{
    TempDir out;
    const std::vector<std::string> leftovers = {".flight.mp4.a1B2c3", ".sheet.png.Zz09xy", ".one.obj.q1w2e3",
                                                ".one.mtl.r4t5y6", ".one-ground.png.u7i8o9"};
    const std::vector<std::string> kept = {".flight.mp4.keep", ".flight.mp4.a1B2c", "notes.txt"};
    for (const std::string& name : leftovers)
        writeFile(out.path(name), "left by a killed run");
    for (const std::string& name : kept)
        writeFile(out.path(name), "not ours");
    const std::vector<std::string> range = {"--fly", "0", "--frames", "2", "--size", "40x30", "-q"};
    std::vector<std::string> video = range;
    video.insert(video.end(), {"-o", out.path("flight.mp4"), "--contact-sheet", out.path("sheet.png")});
    ProgramRun run = runProgram(MODELER_RENDER_PATH, video);
    ASSERT_EQ(run.status, 0) << run.errorText;
    run = runProgram(MODELER_RENDER_PATH, {"--size", "40x30", "-o", out.path("one.obj")});
    ASSERT_EQ(run.status, 0) << run.errorText;
    for (const std::string& name : leftovers)
        EXPECT_FALSE(fileExists(out.path(name))) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fileExists(out.path(name))) << name;
}

}  // namespace
