// The flight as the modeler plays it: a slice of the flight, drawn alone,
// by two workers, as a shard pair or resumed after a kill, is byte for byte
// the same-numbered frames of the whole flight; a position file saved
// mid-flight continues it; the Fly slider sets where the flight starts.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <sys/wait.h>
#include <thread>

namespace {

const int kLastFrame = 188;

ProgramRun runTool(const std::vector<std::string>& args)
{
    return runProgram(MODELER_RENDER_PATH, args);
}

std::string frameName(int frame, const char* extension = ".png")
{
    char name[32];
    std::snprintf(name, sizeof name, "f%03d%s", frame, extension);
    return name;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A flight range at a small size, so that the whole flight is quick.
std::vector<std::string> flight(int first, int count, const std::string& pattern)
{
    return {"--fly", std::to_string(first), "--frames", std::to_string(count), "--size", "68x59", "-q",
            "-o", pattern};
}

// Every frame of `dir` is the whole flight's frame of its number, and the
// folder holds frames first to first + count - 1 and nothing else.
void expectFramesOfTheWholeFlight(const TempDir& whole, const TempDir& dir, int first, int count)
{
    std::vector<std::string> expected;
    for (int frame = first; frame < first + count; ++frame) {
        expected.push_back(frameName(frame));
        EXPECT_TRUE(readFile(dir.path(frameName(frame))) == readFile(whole.path(frameName(frame))))
            << "frame " << frame;
    }
    EXPECT_EQ(listOutputs(dir.dir()), expected);
}

class FlightAsPlayed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        whole_ = new TempDir;
        const ProgramRun run = runTool(flight(0, kLastFrame + 1, whole_->path("f%03d.png")));
        ASSERT_EQ(run.status, 0) << run.errorText;
    }
    static void TearDownTestSuite()
    {
        delete whole_;
        whole_ = nullptr;
    }
    static TempDir* whole_;
};

TempDir* FlightAsPlayed::whole_ = nullptr;

// Five random slices, each drawn another way.
TEST_F(FlightAsPlayed, EverySliceEqualsTheWholeFlightsFrames)
{
    ASSERT_EQ(listOutputs(whole_->dir()).size(), std::size_t(kLastFrame + 1));
    std::random_device seeder;
    const unsigned seed = seeder();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto slice = [&](int longest) {
        const int first = std::uniform_int_distribution<int>(1, kLastFrame)(random);
        const int count = std::uniform_int_distribution<int>(1, std::min(longest, kLastFrame + 1 - first))(random);
        return std::make_pair(first, count);
    };
    const std::vector<std::vector<std::string>> ways = {{}, {"--jobs", "2"}};
    for (const std::vector<std::string>& way : ways) {
        TempDir dir;
        const auto [first, count] = slice(30);
        SCOPED_TRACE("--fly " + std::to_string(first) + " --frames " + std::to_string(count));
        const ProgramRun run = runTool(with(flight(first, count, dir.path("f%03d.png")), way));
        ASSERT_EQ(run.status, 0) << run.errorText;
        expectFramesOfTheWholeFlight(*whole_, dir, first, count);
    }
    for (const char* jobs : {"1", "2"}) {   // a shard pair, by one process and by two
        TempDir dir;
        const auto [first, count] = slice(30);
        SCOPED_TRACE("--fly " + std::to_string(first) + " --frames " + std::to_string(count) + " --jobs " + jobs);
        for (const char* shard : {"1/2", "0/2"}) {
            const ProgramRun run =
                runTool(with(flight(first, count, dir.path("f%03d.png")), {"--shard", shard, "--jobs", jobs}));
            ASSERT_EQ(run.status, 0) << run.errorText;
        }
        expectFramesOfTheWholeFlight(*whole_, dir, first, count);
    }
}

// A run killed part-way (workers too), then resumed: the frames it kept and
// those it drew are the whole flight's.
TEST_F(FlightAsPlayed, AResumeAfterAKillEqualsTheWholeFlightsFrames)
{
    TempDir dir, scratch;
    const int first = 120, count = 60;
    const std::vector<std::string> args = with(flight(first, count, dir.path("f%03d.png")), {"--jobs", "2", "--resume"});
    ProgramOptions group;
    group.ownProcessGroup = true;
    group.environment = {holdSetting("frames", 4)};   // each worker, after four of its frames
    const pid_t pid = startProgram(MODELER_RENDER_PATH, args, scratch.path("stderr"), group);
    ASSERT_GT(pid, 0);
    const bool drawn = waitWhileRunning(pid, [&] { return listOutputs(dir.dir()).size() >= 3; });
    kill(-pid, SIGKILL);
    ASSERT_EQ(waitForProgram(pid), -SIGKILL) << readFile(scratch.path("stderr"));
    ASSERT_TRUE(drawn) << "three frames never appeared";
    const std::size_t kept = listOutputs(dir.dir()).size();
    EXPECT_LT(kept, std::size_t(count));

    const ProgramRun resumed = runTool(args);
    ASSERT_EQ(resumed.status, 0) << resumed.errorText;
    expectFramesOfTheWholeFlight(*whole_, dir, first, count);
}

// A position file saved after frame 99 of the flight holds the Fly slider
// at 100: --fly 100 from it continues the flight where it stood. (Every run
// opens the same saved start-up state, so that all have the camera as a
// position file rounds it.)
TEST(FlightStart, APositionFileSavedMidFlightContinuesIt)
{
    TempDir dir, whole, continued;
    const std::string startUp = dir.path("start.pos"), saved = dir.path("p099.pos");
    ASSERT_EQ(runTool({"-o", startUp}).status, 0);
    ProgramRun run = runTool(with(flight(99, 1, dir.path("p%03d.pos")), {"--pos", startUp}));
    ASSERT_EQ(run.status, 0) << run.errorText;
    run = runTool(with(flight(0, 106, whole.path("f%03d.png")), {"--pos", startUp}));
    ASSERT_EQ(run.status, 0) << run.errorText;
    run = runTool(with(flight(100, 6, continued.path("f%03d.png")), {"--pos", saved}));
    ASSERT_EQ(run.status, 0) << run.errorText;
    expectFramesOfTheWholeFlight(whole, continued, 100, 6);
}

// The Fly slider set by --set is where the flight starts: a later slice of
// that flight equals the same frames of the run from its start, and differs
// from the flight from 0 (the creature takes off from the ground later).
TEST(FlightStart, TheFlySliderSetsWhereTheFlightStarts)
{
    TempDir fromStart, slice, fromZero;
    const std::vector<std::string> set = {"--set", "Animate - Fly!=80"};
    ProgramRun run = runTool(with(flight(80, 30, fromStart.path("f%03d.png")), set));
    ASSERT_EQ(run.status, 0) << run.errorText;
    run = runTool(with(flight(100, 10, slice.path("f%03d.png")), set));
    ASSERT_EQ(run.status, 0) << run.errorText;
    expectFramesOfTheWholeFlight(fromStart, slice, 100, 10);
    run = runTool(flight(105, 1, fromZero.path("f%03d.png")));
    ASSERT_EQ(run.status, 0) << run.errorText;
    EXPECT_FALSE(readFile(slice.path(frameName(105))) == readFile(fromZero.path(frameName(105))));
}

// Frames outside the flight as played: usage errors that say where it
// starts and ends, writing nothing.
TEST(FlightBounds, FramesOutsideTheFlightAreUsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    TempDir dir, out;
    writeFile(dir.path("at120.pos"), "0.2 3.14159 -20 0 0 0 0\n23 120\n");
    const std::string pattern = out.path("f%03d.png");
    const std::vector<Case> cases = {
        {{"--fly", "100", "--frames", "100", "-o", pattern}, "ends at frame 188"},
        {{"--fly", "188", "--frames", "2", "-o", pattern}, "1 to 1"},
        {{"--fly", "189", "-o", pattern}, "0 to 188"},
        {{"--set", "Animate - Fly!=120", "--fly", "100", "-o", pattern}, "Fly slider's frame, 120 (from --set)"},
        {{"--pos", dir.path("at120.pos"), "--fly", "119", "-o", pattern}, "120 (from --pos), and ends at frame 188"},
        {{"--set", "Animate - Fly!=120", "-o", out.path("a.png")}, "only runs while animating"},
        {{"--set", "Animate - Fly!=120", "--walk", "3", "--frames", "2", "-o", pattern}, "--fly FIRST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
        expectUsageErrorWritingNothing(runTool(c.args), c.mentions, out.dir());
    }
}

}  // namespace
