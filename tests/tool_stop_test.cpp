// Stops that clean up: modeler-raytrace stopped by each stop signal leaves
// no file, says so once and ends by the signal; modeler-render whose
// standard error is closed (`2>&1 | head`) stops as by any other signal; a
// stop during a video's final write publishes nothing; the temporaries a
// killed run leaves are removed by the next run over the same output.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

class StoppedRaytrace : public ::testing::TestWithParam<int> {};

// Held after its first tiles, the trace is certainly in progress, its
// temporary made; the signal then stops it before it is done.
TEST_P(StoppedRaytrace, LeavesNoFileSaysSoOnceAndEndsByTheSignal)
{
    const int signal = GetParam();
    TempDir scene, out, logs;
    ASSERT_EQ(runProgram(MODELER_RENDER_PATH, {"-o", scene.path("s.ray")}).status, 0);
    ProgramOptions options;
    options.ownProcessGroup = true;
    options.environment = {holdSetting("tiles", 4)};
    const pid_t pid = startProgram(MODELER_RAYTRACE_PATH,
                                   {scene.path("s.ray"), "--size", "320x240", "--threads", "2", "-o",
                                    out.path("picture.png")},
                                   logs.path("stderr"), options);
    ASSERT_GT(pid, 0);
    const bool held = waitForText(pid, logs.path("stderr"), "held at tiles:4");
    const bool temporary = !listFolder(out.dir()).empty();
    kill(pid, signal);
    const int status = waitForProgram(pid);
    const std::string errorText = readFile(logs.path("stderr"));
    ASSERT_TRUE(held) << "the trace ended before it was held: " << errorText;
    EXPECT_TRUE(temporary) << "no temporary to remove while the trace was held";
    EXPECT_EQ(status, -signal) << errorText;
    EXPECT_EQ(occurrences(errorText, "stopped by signal " + std::to_string(signal)), 1) << errorText;
    EXPECT_TRUE(listFolder(out.dir()).empty()) << listFolder(out.dir()).front();
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedRaytrace, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// Standard error into a pipe whose reader goes away, as `2>&1 | head -c 10`
// leaves it: the range is held after its first frames until the reader has
// read what came and closed its end; the next progress line (one at every
// tenth of the range, whatever the machine's speed) then raises SIGPIPE and
// the run stops like any other.
TEST(StoppedRender, AClosedStandardErrorStopsTheRunCleanly)
{
    for (const int jobs : {1, 2}) {
        TempDir out;
        ProgramOptions options;
        options.ownProcessGroup = true;
        options.environment = {holdSetting("frames", 3), clockStepSetting(1)};
        int errorRead = -1;
        const pid_t pid = startProgramOnPipe(MODELER_RENDER_PATH,
                                             {"--fly", "0", "--frames", "189", "--size", "68x59", "--jobs",
                                              std::to_string(jobs), "-o", out.path("f%03d.png")},
                                             &errorRead, options);
        ASSERT_GT(pid, 0);
        std::string read;   // until every drawing process is held, or the pipe's end
        char buffer[256];
        for (ssize_t got; occurrences(read, "held at frames:3") < jobs
                          && (got = ::read(errorRead, buffer, sizeof buffer)) > 0;)
            read.append(buffer, std::size_t(got));
        close(errorRead);
        kill(-pid, SIGCONT);   // the holds end; stderr has no reader now
        const int status = waitForProgram(pid);
        ASSERT_EQ(occurrences(read, "held at frames:3"), jobs) << "--jobs " << jobs << ": the run ended first: " << read;
        EXPECT_EQ(status, -SIGPIPE) << "--jobs " << jobs << ": " << read;
        for (const std::string& name : listFolder(out.dir()))
            EXPECT_TRUE(name[0] != '.' || name == ".f%03d.png.settings") << "--jobs " << jobs << ": " << name;
        EXPECT_LT(listOutputs(out.dir()).size(), 189u);
    }
}

// Stopped once every frame is drawn and the GIF written whole into its
// temporary, just before it would replace the output: nothing is published.
TEST(StoppedRender, AStopDuringTheFinalWritePublishesNothing)
{
    TempDir out, logs;
    ProgramOptions options;
    options.ownProcessGroup = true;
    options.environment = {holdSetting("publish", 0), clockStepSetting(1)};
    const pid_t pid = startProgram(MODELER_RENDER_PATH,
                                   {"--fly", "0", "--frames", "40", "--size", "136x118", "--fps", "25", "-o",
                                    out.path("flight.gif")},
                                   logs.path("stderr"), options);
    ASSERT_GT(pid, 0);
    const bool held = waitForText(pid, logs.path("stderr"), "held at publish:0");
    const std::vector<std::string> written = listFolder(out.dir());
    const std::size_t bytes = written.size() == 1 ? readFile(out.path(written.front())).size() : 0;
    kill(pid, SIGTERM);
    const int status = waitForProgram(pid);
    const std::string errorText = readFile(logs.path("stderr"));
    ASSERT_TRUE(held) << "the run ended before its final write: " << errorText;
    EXPECT_NE(errorText.find("40/40 frames"), std::string::npos) << errorText;
    ASSERT_EQ(written.size(), 1u) << "the whole GIF waits in one temporary";
    EXPECT_GT(bytes, 10000u) << written.front();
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

// The same for the ray tracer: its picture's and its part's temporaries go
// with its next run over them; another program's files stay.
TEST(StoppedRaytrace, TheNextRunRemovesTheTemporariesOfItsOutput)
{
    TempDir dir;
    ASSERT_EQ(runProgram(MODELER_RENDER_PATH, {"-o", dir.path("s.ray")}).status, 0);
    const std::vector<std::string> leftovers = {".p.png.a1B2c3", ".p.bmp.part1of2.Zz09xy"};
    const std::vector<std::string> kept = {".p.png.keep", ".p.png.a1B2c", ".q.png.a1B2c3"};
    for (const std::string& name : leftovers)
        writeFile(dir.path(name), "left by a killed run");
    for (const std::string& name : kept)
        writeFile(dir.path(name), "not ours");
    for (const std::vector<std::string>& run : {std::vector<std::string>{"-o", dir.path("p.png")},
                                                std::vector<std::string>{"--shard", "1/2", "-o", dir.path("p.bmp")}}) {
        std::vector<std::string> args = {dir.path("s.ray"), "--size", "40x30"};
        args.insert(args.end(), run.begin(), run.end());
        const ProgramRun traced = runProgram(MODELER_RAYTRACE_PATH, args);
        ASSERT_EQ(traced.status, 0) << traced.errorText;
    }
    for (const std::string& name : leftovers)
        EXPECT_FALSE(fileExists(dir.path(name))) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fileExists(dir.path(name))) << name;
}

}  // namespace
