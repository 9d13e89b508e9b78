// The walk as it plays in the headless renderer: --walk N equals the
// modeler's state after dragging the walk slider frame by frame to N (worked
// out here by drawing the creature view at every frame of the drag), from the
// start-up state and from position files saved at walk 10 and 40; a walk
// range writes the bytes of single runs, with workers, shards and resuming.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include "app/ModelerApplication.h"
#include "app/PositionState.h"
#include "creature/CreatureView.h"
#include "draw/DrawSettings.h"
#include "io/PositionFile.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace {

const int kLastWalk = 180;

ProgramRun runTool(const std::vector<std::string>& args)
{
    return runProgram(MODELER_RENDER_PATH, args);
}

std::string frameName(const char* pattern, int frame)
{
    char name[64];
    std::snprintf(name, sizeof name, pattern, frame);
    return name;
}

// The modeler in this process: the start-up sliders and one creature view,
// drawn at poor quality (the scripts do not depend on it).
class WalkDrag : public CreatureTest {
protected:
    void SetUp() override
    {
        CreatureTest::SetUp();
        setQuality(POOR);
    }

    // Back to the start-up state: every slider at its table value, the walk
    // script's memory at 0, a new camera.
    void startUp()
    {
        for (int i = 0; i < NUM_CONTROLS; ++i)
            setValue(i, controls[i].value);
        lastWalkFrame = 0;
        view->camera->setElevation(0.2f);
        view->camera->setAzimuth(float(kPiF));
        view->camera->setDolly(-20);
        view->camera->setTwist(0);
        view->camera->setLookAt(Vec3f(0, 0, 0));
    }

    // File > Open Position File: the values, then its redraw.
    void open(const std::string& text)
    {
        std::istringstream in(text);
        PositionData data;
        ASSERT_TRUE(readPosition(in, NUM_CONTROLS, data));
        applyPosition(*view->camera, data);
        view->draw();
    }

    // The walk slider dragged from where it is to `frame`, one whole frame a
    // redraw; returns File > Save Position File's text after each frame.
    std::map<int, std::string> drag(int frame)
    {
        std::map<int, std::string> saved;
        int at = int(value(ANIMATE_WALK));
        saved[at] = save();
        while (at != frame) {
            at += at < frame ? 1 : -1;
            setValue(ANIMATE_WALK, at);
            view->draw();
            saved[at] = save();
        }
        return saved;
    }

    std::string save() const { return formatPositionFile(cameraPoseOf(*view->camera), currentControlValues()); }

    // What the modeler saves after opening `position` (none: start-up) and
    // dragging the walk to each frame 0 to 180: a drag up and a drag down
    // from the file's own frame.
    std::map<int, std::string> expectedSaves(const std::string& position)
    {
        std::map<int, std::string> saves;
        for (int end : {0, kLastWalk}) {
            startUp();
            if (!position.empty())
                open(position);
            for (const auto& [frame, text] : drag(end))
                saves[frame] = text;
        }
        return saves;
    }

    // A position file the modeler saves after dragging the walk from start-up
    // to `frame`, with its own camera and a Height the walk does not touch.
    std::string savedAtWalk(int frame)
    {
        startUp();
        open("0.3 2.7 -18 0.1 0 0.5 0\n3 1.25\n");
        return drag(frame).at(frame);
    }
};

// Every walk frame, reached by one run of the tool each, from a file saved at
// walk 40 (so the drag runs both ways), equals the modeler's save.
TEST_F(WalkDrag, EverySingleWalkFrameFromAFileSavedAtWalk40IsTheModelersDrag)
{
    TempDir dir;
    const std::string position = savedAtWalk(40);
    writeFile(dir.path("p40.pos"), position);
    const std::map<int, std::string> expected = expectedSaves(position);
    ASSERT_EQ(expected.size(), std::size_t(kLastWalk + 1));
    // Two tools at a time.
    for (int frame = 0; frame <= kLastWalk; frame += 2) {
        std::vector<pid_t> running;
        for (int n = frame; n <= std::min(frame + 1, kLastWalk); ++n)
            running.push_back(startProgram(MODELER_RENDER_PATH,
                                           {"--pos", dir.path("p40.pos"), "--walk", std::to_string(n), "-o",
                                            dir.path(frameName("w%03d.pos", n))},
                                           dir.path(frameName("e%03d.txt", n))));
        for (pid_t pid : running)
            ASSERT_EQ(waitForProgram(pid), 0);
    }
    for (int n = 0; n <= kLastWalk; ++n) {
        EXPECT_EQ(readFile(dir.path(frameName("w%03d.pos", n))), expected.at(n)) << "walk frame " << n;
        EXPECT_EQ(readFile(dir.path(frameName("e%03d.txt", n))), "") << "walk frame " << n;
    }
}

// The whole walk as one range, from start-up and from files saved at walk
// 10 and 40: every frame is the modeler's drag from the file's frame to it.
TEST_F(WalkDrag, AWalkRangeFromStartUpAndFromSavedFilesIsTheModelersDrag)
{
    TempDir in;
    writeFile(in.path("p10.pos"), savedAtWalk(10));
    writeFile(in.path("p40.pos"), savedAtWalk(40));
    for (const char* name : {"", "p10.pos", "p40.pos"}) {
        SCOPED_TRACE(std::string("position file '") + name + "'");
        const std::string position = *name != 0 ? readFile(in.path(name)) : "";
        const std::map<int, std::string> expected = expectedSaves(position);
        TempDir out;
        std::vector<std::string> args = {"--walk", "0", "--frames", "181", "-o", out.path("w%03d.pos")};
        if (*name != 0)
            args.insert(args.end(), {"--pos", in.path(name)});
        const ProgramRun run = runTool(args);
        ASSERT_EQ(run.status, 0) << run.errorText;
        ASSERT_EQ(listOutputs(out.dir()).size(), std::size_t(kLastWalk + 1));
        for (int n = 0; n <= kLastWalk; ++n)
            EXPECT_EQ(readFile(out.path(frameName("w%03d.pos", n))), expected.at(n)) << "walk frame " << n;
    }
}

// Frames 0 to 30 from start-up come out as before, when the walk jumped
// straight to its frame: the rise writes the same controls at every frame.
// Later frames stand on the legs frame 30 left straight, where a jump left
// the creature crouched with a leg through the ground.
TEST_F(WalkDrag, FromStartUpTheRiseIsAsAJumpAndTheStrideStands)
{
    TempDir out;
    const ProgramRun run = runTool({"--walk", "0", "--frames", "46", "-o", out.path("w%03d.pos")});
    ASSERT_EQ(run.status, 0) << run.errorText;
    for (int n = 0; n <= 45; ++n) {
        const std::string text = readFile(out.path(frameName("w%03d.pos", n)));
        startUp();
        setValue(ANIMATE_WALK, n);   // the jump: one draw at frame n
        view->draw();
        if (n <= 30) {
            EXPECT_EQ(text, save()) << "walk frame " << n;
        }
        std::istringstream in(text);
        PositionData saved;
        ASSERT_TRUE(readPosition(in, NUM_CONTROLS, saved)) << n;
        EXPECT_NEAR(saved.controls[YPOS].second, 0.06 * std::min(n, 30), 5e-7) << n;
        EXPECT_NEAR(saved.controls[LOWER_RIGHT_LEG].second, n <= 30 ? 3 * (30 - n) : 0, 5e-7) << n;
        if (n > 30) {
            EXPECT_EQ(value(LOWER_RIGHT_LEG), 90) << "a jump to " << n << " keeps the crouched right leg";
        }
    }
}

// ---------------------------------------------------------------------------
// A walk range writes, for every output kind, the bytes single --walk runs
// write; with two workers, in three shards and resumed after losing frames.

struct RangeCase {
    const char* extension;
    const char* mode;
};

void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.extension << " " << c.mode;
}

class WalkRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(WalkRange, FramesAreTheBytesOfSingleRunsWithJobsShardsAndResume)
{
    const RangeCase& c = GetParam();
    TempDir in, single, one, two, shards;
    // A file saved at walk 50: frames 44 to 53 reach theirs down and up.
    ASSERT_EQ(runTool({"--walk", "50", "--set", "Height=1.1", "-o", in.path("p50.pos")}).status, 0);
    const std::string pattern = std::string("w%03d") + c.extension;
    const std::vector<std::string> common = {"--pos", in.path("p50.pos"), "--size", "120x100", "--mode", c.mode};
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = common;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    for (int n = 44; n <= 53; ++n) {
        const ProgramRun run = runTool(with({"--walk", std::to_string(n), "-o",
                                             single.path(frameName(pattern.c_str(), n))}));
        ASSERT_EQ(run.status, 0) << run.errorText;
    }
    const std::vector<std::string> range = {"--walk", "44", "--frames", "10"};
    for (const TempDir* dir : {&one, &two}) {
        std::vector<std::string> args = with(range);
        args.insert(args.end(), {"--jobs", dir == &one ? "1" : "2", "-o", dir->path(pattern)});
        const ProgramRun run = runTool(args);
        ASSERT_EQ(run.status, 0) << run.errorText;
    }
    for (const char* shard : {"0/3", "1/3", "2/3"}) {
        std::vector<std::string> args = with(range);
        args.insert(args.end(), {"--shard", shard, "-o", shards.path(pattern)});
        ASSERT_EQ(runTool(args).status, 0) << shard;
    }
    ASSERT_EQ(listFolder(single.dir()).size(), std::size_t(c.extension == std::string(".obj") ? 30 : 10));
    expectSameFiles(single.dir(), one.dir());
    expectSameFiles(single.dir(), two.dir());
    expectSameFiles(single.dir(), shards.dir());

    // Resumed after losing two frames: the same files again.
    std::remove(two.path(frameName(pattern.c_str(), 45)).c_str());
    std::remove(two.path(frameName(pattern.c_str(), 52)).c_str());
    std::vector<std::string> args = with(range);
    args.insert(args.end(), {"--resume", "-o", two.path(pattern)});
    const ProgramRun run = runTool(args);
    ASSERT_EQ(run.status, 0) << run.errorText;
    EXPECT_NE(run.errorText.find("8 of 10 frames already complete"), std::string::npos) << run.errorText;
    expectSameFiles(single.dir(), two.dir());
}

INSTANTIATE_TEST_SUITE_P(Outputs, WalkRange,
                         ::testing::Values(RangeCase{".png", "normal"}, RangeCase{".bmp", "wireframe"},
                                           RangeCase{".pos", "normal"}, RangeCase{".ray", "flat"},
                                           RangeCase{".glb", "normal"}, RangeCase{".obj", "normal"}),
                         [](const ::testing::TestParamInfo<RangeCase>& info) {
                             return std::string(info.param.extension + 1) + "_" + info.param.mode;
                         });

// The range's contact sheet, made by the range and from its frames on disk,
// is the same picture, its tiles being the frames.
TEST(WalkRangeSheet, TheSheetFromFramesIsTheRangesOwn)
{
    TempDir out;
    const ProgramRun run = runTool({"--walk", "100", "--frames", "30", "--size", "80x70", "--jobs", "2", "-o",
                                    out.path("w%03d.png"), "--contact-sheet", out.path("sheet.png")});
    ASSERT_EQ(run.status, 0) << run.errorText;
    const ProgramRun fromFrames = runTool({"--walk", "100", "--frames", "30", "--contact-sheet", out.path("again.png"),
                                           "--from", out.path("w%03d.png")});
    ASSERT_EQ(fromFrames.status, 0) << fromFrames.errorText;
    EXPECT_TRUE(fileExists(out.path("w100.png")) && fileExists(out.path("w129.png")));
    EXPECT_TRUE(readFile(out.path("sheet.png")) == readFile(out.path("again.png")));
}

// ---------------------------------------------------------------------------
// Walk frames and walk ranges misused: status 2, one line, nothing written.

struct BadWalkCase {
    const char* name;
    std::vector<std::string> args;   // "@" stands for the output folder
    const char* mentions;
};

void PrintTo(const BadWalkCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadWalk : public ::testing::TestWithParam<BadWalkCase> {};

TEST_P(BadWalk, IsAUsageErrorAndWritesNothing)
{
    TempDir out, in;
    writeFile(in.path("k.keys"), "0 a.pos\n");
    std::vector<std::string> args;
    for (std::string a : GetParam().args) {
        if (a == "@keys")
            a = in.path("k.keys");
        else if (!a.empty() && a[0] == '@')
            a = out.path(a.substr(1));
        args.push_back(a);
    }
    const ProgramRun run = runTool(args);
    expectUsageErrorWritingNothing(run, GetParam().mentions, out.dir());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadWalk,
    ::testing::Values(
        BadWalkCase{"FrameBelowTheSlider", {"--walk", "-1", "-o", "@w.png"}, "--walk: -1 is not a walk frame (0 to 180)"},
        BadWalkCase{"FrameAboveTheSlider", {"--walk", "181", "-o", "@w.png"}, "--walk: 181"},
        BadWalkCase{"RangePastTheLastFrame", {"--walk", "170", "--frames", "12", "-o", "@w%03d.png"},
                    "--frames: 12 is out of range for --walk 170 (1 to 11"},
        BadWalkCase{"RangeOfNoFrames", {"--walk", "0", "--frames", "0", "-o", "@w%03d.png"}, "--frames: 0"},
        BadWalkCase{"RangeWithTheFlight", {"--walk", "0", "--frames", "5", "--fly", "0", "-o", "@w%03d.png"},
                    "cannot be combined with --fly"},
        BadWalkCase{"RangeWithKeys", {"--walk", "0", "--frames", "5", "--keys", "@keys", "-o", "@w%03d.png"},
                    "cannot be combined with --keys"},
        BadWalkCase{"RangeWithATurntable", {"--walk", "0", "--frames", "5", "--turntable", "8", "-o", "@w%03d.png"},
                    "cannot be combined with --turntable"},
        BadWalkCase{"RangeWithoutANumberField", {"--walk", "3", "--frames", "5", "-o", "@w.png"}, "number field"}),
    [](const ::testing::TestParamInfo<BadWalkCase>& info) { return std::string(info.param.name); });

}  // namespace
