// Keyed ranges and turntables of the headless renderer, run as a subprocess:
// key frames equal the modeler's save of each key, linear blends land on the
// averages, a keyed walk plays the walk table, the turntable keeps distance
// and elevation, worker processes change no byte, and bad keys stop the run.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include "io/PositionFile.h"
#include "view/Camera.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

namespace {

// Runs the renderer from the repository top (the test's working folder, for
// the texture) with DISPLAY removed, standard output discarded and standard
// error collected.
ProgramRun runTool(const std::vector<std::string>& args)
{
    return runProgram(MODELER_RENDER_PATH, args);
}

// A position file's text: the camera line, then the start-up control values
// with `changes` (control index to value) made.
std::string positionText(const std::string& cameraLine, const std::map<int, double>& changes)
{
    const double startUp[NUM_CONTROLS] = {0, 0, -1, 0.72, 0, 0, 0, 0, 0, 30, 0, 30, 30, 20,
                                          40, 0, 0, 0, 0, 90, 90, 0, 0, 0, 1, 1, 1};
    std::string text = cameraLine + "\n";
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        const auto change = changes.find(i);
        text += std::to_string(i) + " " + std::to_string(change != changes.end() ? change->second : startUp[i]) + "\n";
    }
    return text;
}

PositionData parsePosition(const std::string& text)
{
    std::istringstream in(text);
    PositionData data;
    EXPECT_TRUE(readPosition(in, NUM_CONTROLS, data)) << text;
    return data;
}

double controlIn(const PositionData& data, int index)
{
    for (const auto& pair : data.controls)
        if (int(pair.first) == index)
            return pair.second;
    ADD_FAILURE() << "no control " << index;
    return 0;
}

std::string frameFile(const TempDir& dir, int frame, const char* extension)
{
    char name[32];
    std::snprintf(name, sizeof name, "f%03d%s", frame, extension);
    return dir.path(name);
}

// What the modeler saves after opening `positionFile` and drawing once: the
// tool's single render of it, which the render tool tests hold to the
// modeler's own saves.
std::string modelersSave(const std::string& positionFile, const TempDir& scratch)
{
    const std::string out = scratch.path("reference.pos");
    const ProgramRun run = runTool({"--pos", positionFile, "-o", out});
    EXPECT_EQ(run.status, 0) << run.errorText;
    return readFile(out);
}

}  // namespace

// ---------------------------------------------------------------------------
// At every key frame the range writes exactly what the modeler saves after
// opening that key's file: a walk frame the walk script reposes, a negative
// elevation the camera turns round, a file with only the camera line, a
// still walk slider after moving ones, a walk value with a fraction.

TEST(RenderKeys, KeyFramesEqualTheModelersSaveOfEachKey)
{
    TempDir in, out, scratch;
    writeFile(in.path("a.pos"), positionText("-0.5 6.10865 -19 0 0 0.6 0", {{ANIMATE_WALK, 45}, {WAVE_LEFT_ARM, 80}}));
    writeFile(in.path("b.pos"), "0.3 0.174533 -15 0.2 0.5 1 -0.5\n");
    writeFile(in.path("c.pos"), positionText("0.2 3.14159 -20 0 0 0 0", {{YPOS, 1.8}, {LOWER_LEFT_LEG, 0}, {FLAP_LEFT_WING, 55}}));
    writeFile(in.path("d.pos"), positionText("0.25 2.6 -19 0 0 0.6 0", {{ANIMATE_WALK, 90.5}, {TURN_WAIST, -25}}));
    writeFile(in.path("k.keys"), "0 a.pos smooth\n8 b.pos\n14 c.pos step\n20 d.pos\n");
    const ProgramRun run = runTool({"--keys", in.path("k.keys"), "--frames", "24", "-q", "-o", out.path("f%03d.pos")});
    ASSERT_EQ(run.status, 0) << run.errorText;
    EXPECT_EQ(run.errorText, "");
    EXPECT_EQ(listOutputs(out.dir()).size(), 24u);

    const std::pair<const char*, int> keys[] = {{"a.pos", 0}, {"b.pos", 8}, {"c.pos", 14}, {"d.pos", 20}};
    for (const auto& [name, frame] : keys)
        EXPECT_EQ(readFile(frameFile(out, frame, ".pos")), modelersSave(in.path(name), scratch)) << name;
    // The step key holds until the next key; after the last key all holds.
    for (int frame = 15; frame < 20; ++frame)
        EXPECT_EQ(readFile(frameFile(out, frame, ".pos")), readFile(frameFile(out, 14, ".pos"))) << frame;
    for (int frame = 21; frame < 24; ++frame)
        EXPECT_EQ(readFile(frameFile(out, frame, ".pos")), readFile(frameFile(out, 20, ".pos"))) << frame;
}

// Halfway between two linear keys every control and camera number is the
// average of the keys' (to the six decimals written), and the azimuth goes
// from 350 to 10 degrees through 0, not through 180.
TEST(RenderKeys, LinearHalfwayIsTheAverageAndTheAzimuthCrossesZero)
{
    TempDir in, out, scratch;
    writeFile(in.path("a.pos"), positionText("0.2 6.108652 -20 0 0 0 0", {{XPOS, -2}, {WAVE_LEFT_ARM, 10}, {RED_LIGHT, 0.5}}));
    writeFile(in.path("b.pos"), positionText("0.6 0.174533 -14 0 1 2 3", {{XPOS, 3}, {WAVE_LEFT_ARM, 95}, {RED_LIGHT, 0.25}}));
    writeFile(in.path("k.keys"), "# linear by default\n0 a.pos\n10 b.pos\n");
    const ProgramRun run = runTool({"--keys", in.path("k.keys"), "-o", out.path("f%03d.pos")});
    ASSERT_EQ(run.status, 0) << run.errorText;
    EXPECT_EQ(listOutputs(out.dir()).size(), 11u);   // up to the last key

    const PositionData a = parsePosition(modelersSave(in.path("a.pos"), scratch));
    const PositionData b = parsePosition(modelersSave(in.path("b.pos"), scratch));
    const PositionData half = parsePosition(readFile(frameFile(out, 5, ".pos")));
    for (int i = 0; i < NUM_CONTROLS; ++i)
        EXPECT_NEAR(controlIn(half, i), (controlIn(a, i) + controlIn(b, i)) / 2, 5e-7) << "control " << i;
    EXPECT_NEAR(half.camera.elevation, 0.4, 5e-7);
    EXPECT_NEAR(half.camera.dolly, -17, 5e-7);
    EXPECT_NEAR(half.camera.lookAt[2], 1.5, 5e-7);
    for (int frame = 0; frame <= 10; ++frame) {
        const double azimuthDeg = parsePosition(readFile(frameFile(out, frame, ".pos"))).camera.azimuth / (kPiF / 180);
        EXPECT_NEAR(std::remainder(azimuthDeg - (350 + 2 * frame), 360.0), 0.0, 1e-3) << "frame " << frame;
    }
}

// A keyed walk slider plays the walk table: each frame's walk value poses
// the creature as the walk slider at that frame does.
TEST(RenderKeys, AKeyedWalkPlaysTheWalkTable)
{
    TempDir in, out, scratch;
    writeFile(in.path("a.pos"), positionText("0.2 3.14159 -20 0 0 0 0", {{ANIMATE_WALK, 31}}));
    writeFile(in.path("b.pos"), positionText("0.2 3.14159 -20 0 0 0 0", {{ANIMATE_WALK, 60}}));
    writeFile(in.path("k.keys"), "0 a.pos linear\n29 b.pos\n");
    const ProgramRun run = runTool({"--keys", in.path("k.keys"), "-o", out.path("f%03d.pos")});
    ASSERT_EQ(run.status, 0) << run.errorText;
    const int walked[] = {LOWER_LEFT_LEG, RAISE_LEFT_ARM, RAISE_RIGHT_ARM, WIGGLE_EARS, TURN_WAIST, WIGGLE_TAIL};
    for (int frame : {3, 14, 22}) {
        const std::string walk = scratch.path("walk.pos");
        ASSERT_EQ(runTool({"--walk", std::to_string(31 + frame), "-o", walk}).status, 0);
        const PositionData expected = parsePosition(readFile(walk));
        const PositionData keyed = parsePosition(readFile(frameFile(out, frame, ".pos")));
        EXPECT_EQ(controlIn(keyed, ANIMATE_WALK), 31 + frame);
        for (int control : walked)
            EXPECT_EQ(controlIn(keyed, control), controlIn(expected, control)) << "frame " << frame << " control " << control;
    }
}

// ---------------------------------------------------------------------------
// Turntables: once round in even steps at the start camera's elevation and
// distance; with keys the turn adds to the keyed azimuth.

TEST(RenderTurntable, GoesOnceRoundAtTheStartDistanceAndElevation)
{
    TempDir out;
    const int count = 12;
    const ProgramRun run = runTool({"--pos", "docs/three-quarter.pos", "--turntable", std::to_string(count),
                                   "-o", out.path("f%03d.pos")});
    ASSERT_EQ(run.status, 0) << run.errorText;
    ASSERT_EQ(listOutputs(out.dir()).size(), std::size_t(count));
    const PositionData first = parsePosition(readFile(frameFile(out, 0, ".pos")));
    EXPECT_NEAR(first.camera.azimuth, 2.6, 5e-7);   // draw 0 is the start camera
    for (int i = 0; i < count; ++i) {
        const PositionData pose = parsePosition(readFile(frameFile(out, i, ".pos")));
        EXPECT_EQ(pose.camera.elevation, first.camera.elevation) << i;
        EXPECT_EQ(pose.camera.dolly, first.camera.dolly) << i;
        const double stepRad = std::remainder(double(pose.camera.azimuth) - first.camera.azimuth - kTwoPiF * i / count, kTwoPiF);
        EXPECT_NEAR(stepRad, 0.0, 2e-6) << "draw " << i;
        EXPECT_EQ(pose.controls, first.controls) << i;
    }
}

TEST(RenderTurntable, AddsItsTurnToTheKeyedAzimuth)
{
    TempDir in, keyed, turned;
    writeFile(in.path("a.pos"), positionText("0.2 2.5 -20 0 0 0 0", {{WAVE_RIGHT_ARM, 90}}));
    writeFile(in.path("b.pos"), positionText("0.5 3.5 -16 0 0 0 0", {{WAVE_RIGHT_ARM, 10}}));
    writeFile(in.path("k.keys"), "0 a.pos smooth\n7 b.pos\n");
    ASSERT_EQ(runTool({"--keys", in.path("k.keys"), "--frames", "8", "-o", keyed.path("f%03d.pos")}).status, 0);
    const ProgramRun run = runTool({"--keys", in.path("k.keys"), "--turntable", "8", "-o", turned.path("f%03d.pos")});
    ASSERT_EQ(run.status, 0) << run.errorText;
    ASSERT_EQ(listOutputs(turned.dir()).size(), 8u);   // one turn
    for (int i = 0; i < 8; ++i) {
        const PositionData k = parsePosition(readFile(frameFile(keyed, i, ".pos")));
        const PositionData t = parsePosition(readFile(frameFile(turned, i, ".pos")));
        EXPECT_NEAR(std::remainder(double(t.camera.azimuth) - k.camera.azimuth - kTwoPiF * i / 8, kTwoPiF), 0.0, 2e-6) << i;
        EXPECT_EQ(t.camera.elevation, k.camera.elevation) << i;
        EXPECT_EQ(t.controls, k.controls) << i;
    }
}

// ---------------------------------------------------------------------------
// Worker processes write the same bytes as one, for keyed ranges with
// turntables, every output kind and a contact sheet.

struct JobsCase {
    const char* extension;
    const char* mode;
};

void PrintTo(const JobsCase& c, std::ostream* os)
{
    *os << c.extension << " " << c.mode;
}

class RenderKeysJobs : public ::testing::TestWithParam<JobsCase> {};

TEST_P(RenderKeysJobs, TwoWorkersWriteTheSameBytesAsOne)
{
    const JobsCase& c = GetParam();
    TempDir in, one, two;
    writeFile(in.path("a.pos"), positionText("0.2 2.8 -19 0 0 0.6 0", {{ANIMATE_WALK, 20}}));
    writeFile(in.path("b.pos"), positionText("0.4 3.4 -17 0 0 0.9 0", {{WAVE_LEFT_ARM, 100}, {FLAP_LEFT_WING, 60}}));
    writeFile(in.path("c.pos"), positionText("0.1 3.9 -19 0 0 0.6 0", {{ANIMATE_WALK, 70}, {GREEN_LIGHT, 0.4}}));
    writeFile(in.path("k.keys"), "0 a.pos smooth\n4 b.pos step\n7 c.pos linear\n");
    const std::string pattern = std::string("f%03d") + c.extension;
    for (const TempDir* dir : {&one, &two}) {
        const ProgramRun run = runTool({"--keys", in.path("k.keys"), "--turntable", "10", "--size", "120x100",
                                       "--mode", c.mode, "--jobs", dir == &one ? "1" : "2",
                                       "-o", dir->path(pattern), "--contact-sheet", dir->path("sheet.png"),
                                       "--every", "3"});
        ASSERT_EQ(run.status, 0) << run.errorText;
    }
    const std::vector<std::string> names = listOutputs(one.dir());
    ASSERT_EQ(names.size(), 11u);   // 10 frames and the sheet
    for (const std::string& name : names)
        ASSERT_FALSE(readFile(one.path(name)).empty()) << name;
    expectSameFiles(one.dir(), two.dir());   // --jobs 1 against --jobs 2
}

INSTANTIATE_TEST_SUITE_P(Outputs, RenderKeysJobs,
                         ::testing::Values(JobsCase{".png", "normal"}, JobsCase{".bmp", "wireframe"},
                                           JobsCase{".pos", "flat"}, JobsCase{".ray", "normal"}),
                         [](const ::testing::TestParamInfo<JobsCase>& info) {
                             return std::string(info.param.extension + 1) + "_" + info.param.mode;
                         });

// ---------------------------------------------------------------------------
// Bad keys and option misuse: one line naming the file and line (or the
// option), the right status, and nothing written.

struct BadKeysCase {
    const char* name;
    const char* keysText;            // written to @in/k.keys
    std::vector<std::string> args;   // "@in/" and "@out/" stand for the two folders
    int status;
    const char* mentions;
};

void PrintTo(const BadKeysCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderKeysBadInput : public ::testing::TestWithParam<BadKeysCase> {
protected:
    std::string expand(std::string text) const
    {
        for (const auto& [tag, dir] : {std::make_pair("@in/", &in), std::make_pair("@out/", &out)}) {
            std::string::size_type at;
            while ((at = text.find(tag)) != std::string::npos)
                text.replace(at, 4, dir->dir() + "/");
        }
        return text;
    }
    TempDir in, out;
};

TEST_P(RenderKeysBadInput, SaysWhatIsWrongAndWritesNothing)
{
    const BadKeysCase& c = GetParam();
    writeFile(in.path("a.pos"), positionText("0.2 3.14159 -20 0 0 0 0", {}));
    writeFile(in.path("garbage.pos"), "camera? no\n");
    writeFile(in.path("k.keys"), c.keysText);
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(expand(a));
    const ProgramRun run = runTool(args);
    EXPECT_EQ(run.status, c.status) << run.errorText;
    EXPECT_EQ(splitLines(run.errorText).size(), 1u) << run.errorText;
    EXPECT_NE(run.errorText.find(expand(c.mentions)), std::string::npos) << run.errorText;
    EXPECT_TRUE(listFolder(out.dir()).empty());
}

const std::vector<std::string> kKeysRun = {"--keys", "@in/k.keys", "-o", "@out/f%02d.png", "--contact-sheet",
                                           "@out/s.png"};

std::vector<std::string> keysRunWith(std::vector<std::string> more)
{
    std::vector<std::string> args = kKeysRun;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderKeysBadInput,
    ::testing::Values(
        BadKeysCase{"KeysFileMissing", "", {"--keys", "@in/none.keys", "-o", "@out/f%02d.png"}, 1,
                    "cannot read keys file '@in/none.keys': No such file or directory"},
        BadKeysCase{"KeysFileIsAFolder", "", {"--keys", "@in/", "-o", "@out/f%02d.png"}, 1,
                    "cannot read keys file '@in/': is a folder"},
        BadKeysCase{"LineDoesNotParse", "0 a.pos\n5 a.pos fast\n", kKeysRun, 1, "@in/k.keys:2: 'fast'"},
        BadKeysCase{"FrameNotANumber", "0 a.pos\nfive a.pos\n", kKeysRun, 1, "@in/k.keys:2: 'five'"},
        BadKeysCase{"FramesNotIncreasing", "0 a.pos\n9 a.pos\n# back\n4 a.pos\n", kKeysRun, 1,
                    "@in/k.keys:4: frame 4 does not come after frame 9"},
        BadKeysCase{"MissingPositionFile", "0 a.pos\n6 gone.pos\n", kKeysRun, 1,
                    "@in/k.keys:2: cannot read position file '@in/gone.pos'"},
        BadKeysCase{"UnreadablePositionFile", "0 garbage.pos\n", kKeysRun, 1,
                    "@in/k.keys:1: position file '@in/garbage.pos' does not start with the seven camera numbers"},
        BadKeysCase{"NoKeys", "# none yet\n\n", kKeysRun, 1, "@in/k.keys: holds no keys"},
        BadKeysCase{"KeysWithTheFlight", "0 a.pos\n", keysRunWith({"--fly", "0"}), 2, "--fly"},
        BadKeysCase{"TurntableWithTheFlight", "", {"--turntable", "8", "--fly", "0", "-o", "@out/f%02d.png"}, 2,
                    "--turntable"},
        BadKeysCase{"TurntableOfNoFrames", "", {"--turntable", "0", "-o", "@out/f%02d.png"}, 2, "--turntable: 0"},
        BadKeysCase{"NoFrames", "0 a.pos\n", keysRunWith({"--frames", "0"}), 2, "--frames: 0"},
        BadKeysCase{"TooManyFrames", "0 a.pos\n", keysRunWith({"--frames", "100001"}), 2, "--frames: 100001"},
        BadKeysCase{"KeysWithoutNumberField", "0 a.pos\n", {"--keys", "@in/k.keys", "-o", "@out/f.png"}, 2,
                    "number field"},
        BadKeysCase{"KeyedOutputFolderMissing", "0 a.pos\n3 a.pos\n", {"--keys", "@in/k.keys", "-o", "@out/no/f%d.png"},
                    1, "@out/no"}),
    [](const ::testing::TestParamInfo<BadKeysCase>& info) { return std::string(info.param.name); });
