// Poses from the headless renderer's command line: --set and the camera
// options land in the saved position exactly, after --pos and before the
// walk; bad ones are usage errors that write nothing. Position files with
// values outside their ranges open unchanged with one warning line each,
// and the user's page on position files lists the control table as it is.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include "io/PositionFile.h"
#include "view/Camera.h"

#include <cstdio>
#include <sstream>

namespace {

// Each test starts the renderer as a separate process, then judges it by its exit status, its
// error text and the position files it leaves in a temporary folder. The usual path is to write a
// small position or keys file, run the tool through runTool, and parse the result with readSaved.
// Where the right value is not a plain number, a second run without the options under test
// supplies the reference. Tests share no state, since each makes its own temporary folder.
ProgramRun runTool(const std::vector<std::string>& args)
{
    return runProgram(MODELER_RENDER_PATH, args);
}

// Requires a full set of controls in the file, because callers index `controls` by control number
// and rely on entry i being control i.
PositionData readSaved(const std::string& path)
{
    std::istringstream in(readFile(path));
    PositionData data;
    EXPECT_TRUE(readPosition(in, NUM_CONTROLS, data)) << path;
    EXPECT_EQ(data.controls.size(), std::size_t(NUM_CONTROLS)) << path;
    return data;
}

// Works in double and narrows once at the end, giving the float nearest the angle: 30 degrees
// becomes about 0.5235988.
float radians(double degrees)
{
    return float(degrees * kPiF / 180);
}

// The six decimals a position file keeps.
void expectSaved(double saved, double set, const std::string& what)
{
    // Rounding to six decimals moves a value by at most half a unit of the last one, 5e-7. For
    // instance 0.5235988 is saved as 0.523599, about 2e-7 away.
    EXPECT_NEAR(saved, set, 5e-7) << what;
}

TEST(RenderSet, ThePositionOutputHoldsExactlyTheValuesSet)
{
    TempDir dir;
    writeFile(dir.path("p.pos"), "0.3 2.9 -11 0 0 -0.5 0\n3 2.5\n9 10\n17 40\n");
    // The same file rendered without options is the reference for every control that --set leaves
    // alone.
    ASSERT_EQ(runTool({"--pos", dir.path("p.pos"), "-o", dir.path("base.pos")}).status, 0);
    // The options name controls in three ways: a name in mixed case, the bare index 13 (checked
    // below as RAISE_RIGHT_ARM) and names as the table spells them. Pop Eyes at 0.8 and Red Light
    // at 0 sit on the ends of their ranges, so the ends themselves must be accepted.
    const ProgramRun run = runTool({"--pos", dir.path("p.pos"), "--set", "wave LEFT arm=80", "--set", "13=-45",
                                    "--set", "Pop Eyes=0.8", "--set", "Red Light=0", "--azimuth", "30",
                                    "--elevation", "-10", "--twist", "5.5", "--dolly", "-12.5", "--look-at",
                                    "0.5,1,-2", "-o", dir.path("set.pos")});
    ASSERT_EQ(run.status, 0) << run.errorText;
    EXPECT_EQ(run.errorText, "");
    const PositionData base = readSaved(dir.path("base.pos"));
    const PositionData set = readSaved(dir.path("set.pos"));
    expectSaved(set.camera.azimuth, radians(30), "azimuth");
    // Minus 10 degrees is saved as 350: -0.174533 + 6.283185 = 6.108652.
    expectSaved(set.camera.elevation, radians(-10) + float(kTwoPiF), "elevation, one turn added as to a file's");
    expectSaved(set.camera.twist, radians(5.5), "twist");
    expectSaved(set.camera.dolly, -12.5, "dolly");
    expectSaved(set.camera.lookAt[0], 0.5, "look-at x");
    expectSaved(set.camera.lookAt[1], 1, "look-at y");
    expectSaved(set.camera.lookAt[2], -2, "look-at z");
    const std::map<int, double> changed = {{WAVE_LEFT_ARM, 80}, {RAISE_RIGHT_ARM, -45}, {POP_EYES, 0.8}, {RED_LIGHT, 0}};
    // Walks the whole table, not just the four changed controls, so a --set that spills into
    // another control is noticed.
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        const auto change = changed.find(i);
        if (change != changed.end())
            expectSaved(set.controls[i].second, change->second, "control " + std::to_string(i));
        else   // the file's values (Height 2.5, wing 40) and the start-up ones stay
            EXPECT_EQ(set.controls[i].second, base.controls[i].second) << "control " << i;
    }
    // Guards the comparison above: if both runs ignored the file's controls, they would still
    // agree with each other.
    EXPECT_EQ(base.controls[HEIGHT].second, 2.5f);
}

// --set comes after the file's values and before the walk: the walk writes
// over the legs it moves, and keeps what it does not touch.
TEST(RenderSet, ComesAfterThePositionFileAndBeforeTheWalk)
{
    TempDir dir;
    writeFile(dir.path("p.pos"), "0.2 3.14159 -20 0 0 0 0\n3 2.5\n19 70\n");
    // Height is in both the file (2.5) and --set (1.5), which shows --set coming second. The leg
    // is in both --set (-20) and the walk, which shows the walk coming last.
    const ProgramRun run = runTool({"--pos", dir.path("p.pos"), "--set", "height=1.5", "--set", "Lower Left Leg=-20",
                                    "--walk", "45", "-o", dir.path("a.pos")});
    ASSERT_EQ(run.status, 0) << run.errorText;
    // A plain walk to the same frame tells which leg value the walk writes, so no table value is
    // repeated here.
    ASSERT_EQ(runTool({"--walk", "45", "-o", dir.path("walk.pos")}).status, 0);
    const PositionData saved = readSaved(dir.path("a.pos"));
    const PositionData walk = readSaved(dir.path("walk.pos"));
    expectSaved(saved.controls[HEIGHT].second, 1.5, "Height");
    EXPECT_EQ(saved.controls[LOWER_LEFT_LEG].second, walk.controls[LOWER_LEFT_LEG].second);
    EXPECT_EQ(saved.controls[ANIMATE_WALK].second, 45);
}

// ---------------------------------------------------------------------------
// Bad --set and camera options: status 2, one line naming the control and its
// range (or the option), nothing written.

struct BadPoseCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    // Leaves out -o, which the test appends itself.
    std::vector<std::string> args;
    // A fragment of the expected message, not necessarily the whole of it.
    const char* mentions;
};

// GoogleTest finds this through the argument's type, so it has to stay in the same namespace as
// BadPoseCase.
void PrintTo(const BadPoseCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadPose : public ::testing::TestWithParam<BadPoseCase> {};

TEST_P(BadPose, IsAUsageErrorAndWritesNothing)
{
    TempDir out;
    std::vector<std::string> args = GetParam().args;
    // The output lies in the fresh folder that is checked afterwards, so the run had a valid place
    // to write and still must leave it empty.
    args.insert(args.end(), {"-o", out.path("x.pos")});
    const ProgramRun run = runTool(args);
    expectUsageErrorWritingNothing(run, GetParam().mentions, out.dir());
}

// Some cases turn on detail. Index 27 is one past the last, 26. SetTwice gives Height once by name
// and once as 3, so duplicates must be found after names are resolved to controls. 1e41 is a
// finite double but exceeds the largest float, about 3.4e38. nan and inf are spellings the C
// number parsers accept, so they need a refusal of their own.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadPose,
    ::testing::Values(
        BadPoseCase{"UnknownName", {"--set", "Hieght=1"}, "no control is named 'Hieght'"},
        BadPoseCase{"IndexPastTheTable", {"--set", "27=1"}, "no control is named '27'"},
        BadPoseCase{"AboveTheRange", {"--set", "Height=3.01"}, "\"Height\" 3.01 is out of range (0.5 to 3)"},
        BadPoseCase{"BelowTheRange", {"--set", "8=-16.5"}, "\"Wiggle Ears\" -16.5 is out of range (-16 to 10)"},
        BadPoseCase{"NoValue", {"--set", "Height="}, "\"Height\" takes a number from 0.5 to 3, not ''"},
        BadPoseCase{"NoName", {"--set", "=1"}, "'=1' names no control"},
        BadPoseCase{"NotAPair", {"--set", "Height"}, "'Height' is not NAME=VALUE"},
        BadPoseCase{"NotANumber", {"--set", "Pop Eyes=nan"}, "\"Pop Eyes\" takes a number from 0 to 0.8, not 'nan'"},
        BadPoseCase{"TrailingText", {"--set", "Red Light=0.5x"}, "\"Red Light\" takes a number from 0 to 1"},
        BadPoseCase{"SetTwice", {"--set", "Height=1", "--set", "3=2"}, "\"Height\" is set twice"},
        BadPoseCase{"TheWalkSlider", {"--set", "Animate - Walk!=40"}, "moved by --walk N"},
        BadPoseCase{"CameraOptionTwice", {"--azimuth", "10", "--azimuth", "20"}, "--azimuth is given 2 times"},
        BadPoseCase{"AngleNotANumber", {"--elevation", "high"}, "--elevation: 'high' is not a finite number of degrees"},
        BadPoseCase{"AngleBeyondAFloat", {"--twist", "1e41"}, "--twist: '1e41'"},
        BadPoseCase{"DollyInfinite", {"--dolly", "inf"}, "--dolly: 'inf' is not a finite number"},
        BadPoseCase{"LookAtTwoNumbers", {"--look-at", "1,2"}, "--look-at: '1,2' is not three finite numbers"},
        BadPoseCase{"LookAtFourNumbers", {"--look-at", "1,2,3,4"}, "--look-at: '1,2,3,4'"}),
    [](const ::testing::TestParamInfo<BadPoseCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Values outside their ranges in a position file.

TEST(PositionWarnings, EachValueOutsideItsRangeIsNamedAndStillApplied)
{
    TempDir dir;
    // Four values but three warnings: 50 for control 9 is within its range and must pass silently.
    writeFile(dir.path("p.pos"), "0.2 3.14159 -20 0 0 0 0\n3 5\n7 -1\n9 50\n8 30\n");
    const ProgramRun run = runTool({"--pos", dir.path("p.pos"), "-o", dir.path("x.pos")});
    ASSERT_EQ(run.status, 0) << run.errorText;
    const std::vector<std::string> lines = splitLines(run.errorText);
    // Stops the test here on a wrong count, since the lines are indexed below.
    ASSERT_EQ(lines.size(), 3u) << run.errorText;
    const std::string prefix = "modeler-render: warning: '" + dir.path("p.pos") + "': ";
    EXPECT_EQ(lines[0], prefix + "control 3 \"Height\" is 5, outside its range 0.5 to 3 (applied unchanged, as the "
                                 "modeler opens it)");
    EXPECT_NE(lines[1].find("control 7 \"Pop Eyes\" is -1, outside its range 0 to 0.8"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("control 8 \"Wiggle Ears\" is 30, outside its range -16 to 10"), std::string::npos)
        << lines[2];
    const PositionData saved = readSaved(dir.path("x.pos"));
    EXPECT_EQ(saved.controls[HEIGHT].second, 5);
    EXPECT_EQ(saved.controls[POP_EYES].second, -1);
    EXPECT_EQ(saved.controls[WIGGLE_EARS].second, 30);
}

// The keys of a keyed range are position files too.
TEST(PositionWarnings, AKeysFileValueOutsideItsRangeIsNamed)
{
    TempDir dir;
    writeFile(dir.path("a.pos"), "0.2 3.14159 -20 0 0 0 0\n");
    writeFile(dir.path("b.pos"), "0.2 3.14159 -20 0 0 0 0\n16 -25\n");
    writeFile(dir.path("k.keys"), "0 a.pos\n4 b.pos\n");
    // -q is given, yet the warning is still expected.
    const ProgramRun run = runTool({"--keys", dir.path("k.keys"), "-q", "-o", dir.path("f%d.pos")});
    ASSERT_EQ(run.status, 0) << run.errorText;
    // Comparing the entire error text also proves the warning comes once, not once per frame
    // written.
    EXPECT_EQ(run.errorText, "modeler-render: warning: '" + dir.path("b.pos") + "': control 16 \"Wiggle Tail\" is -25, "
                             "outside its range -20 to 20 (applied unchanged, as the modeler opens it)\n");
    EXPECT_EQ(readSaved(dir.path("f4.pos")).controls[WIGGLE_TAIL].second, -25);
}

// A file saved at walk 60 holds the ears at 30, beyond their slider: the walk
// frame the open applies writes that value itself, so nothing is said.
TEST(PositionWarnings, ValuesTheOpensWalkFrameWritesAreNotTheFiles)
{
    TempDir dir;
    ASSERT_EQ(runTool({"--walk", "60", "-o", dir.path("w60.pos")}).status, 0);
    // Confirms the premise: the saved ears really are past their upper limit of 10, so the silence
    // below means something.
    EXPECT_EQ(readSaved(dir.path("w60.pos")).controls[WIGGLE_EARS].second, 30);
    const ProgramRun run = runTool({"--pos", dir.path("w60.pos"), "-o", dir.path("x.pos")});
    ASSERT_EQ(run.status, 0) << run.errorText;
    EXPECT_EQ(run.errorText, "");
    // Opening and saving again must reproduce the file byte for byte.
    EXPECT_EQ(readFile(dir.path("x.pos")), readFile(dir.path("w60.pos")));
}

// ---------------------------------------------------------------------------
// docs/position-files.md lists every control with the table's index, name
// and range.

TEST(PositionFilesPage, ListsTheControlTable)
{
    ControlSpec table[NUM_CONTROLS];
    fillControlTable(table);
    std::istringstream page(readFile(std::string(MODELER_SOURCE_DIR) + "/docs/position-files.md"));
    std::string line;
    int rows = 0;
    while (std::getline(page, line)) {
        int index = -1;
        // Room for the 63 characters the scan allows plus the terminator.
        char name[64] = {0};
        double minimum = 0, maximum = 0;
        // Prose, the heading row and the dashes under it fail to yield all four fields and are
        // skipped.
        if (std::sscanf(line.c_str(), "| %d | %63[^|]| %lf | %lf |", &index, name, &minimum, &maximum) != 4)
            continue;
        // These stop the test rather than just record a failure, because the index is used on the
        // table next.
        ASSERT_GE(index, 0);
        ASSERT_LT(index, NUM_CONTROLS);
        std::string shown = name;
        // The scan takes everything up to the next bar, including the padding: `"Height"   ` must
        // lose its blanks before comparing.
        while (!shown.empty() && shown.back() == ' ')
            shown.pop_back();
        EXPECT_EQ(shown, std::string("\"") + table[index].name + "\"") << "row " << index;
        // Narrowed to float before the exact comparison, since a decimal such as 0.8 read as a
        // double differs from the float nearest it.
        EXPECT_EQ(float(minimum), table[index].minimum) << "row " << index;
        EXPECT_EQ(float(maximum), table[index].maximum) << "row " << index;
        // Catches a repeated, skipped or misplaced row; the count after the loop catches rows
        // missing from the end.
        EXPECT_EQ(index, rows) << "rows in index order";
        ++rows;
    }
    EXPECT_EQ(rows, NUM_CONTROLS);
}

}  // namespace
