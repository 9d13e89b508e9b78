// Position files: the writer's exact text, the reader's tolerance for layout
// and its stopping rules, and the open and save commands applying them to the
// view's camera and the controls.
#include "app/ModelerApplication.h"
#include "app/ModelerWindows.h"
#include "io/PositionFile.h"
#include "tests/support/AppWindows.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// The camera line most cases use, and the values it holds.
const char kCameraLine[] = "0.5 1.25 -12.5 0.25 1 -2 3";

// The checks follow the order of numbers on the line: elevation, azimuth, dolly, twist, then the
// look-at point's x, y and z. The values are typed in again here, so they must change together
// with kCameraLine.
void expectCameraFromLine(const Camera& camera)
{
    EXPECT_FLOAT_EQ(camera.getElevation(), 0.5f);
    EXPECT_FLOAT_EQ(camera.getAzimuth(), 1.25f);
    EXPECT_FLOAT_EQ(camera.getDolly(), -12.5f);
    EXPECT_FLOAT_EQ(camera.getTwist(), 0.25f);
    EXPECT_FLOAT_EQ(camera.getLookAt().x, 1.0f);
    EXPECT_FLOAT_EQ(camera.getLookAt().y, -2.0f);
    EXPECT_FLOAT_EQ(camera.getLookAt().z, 3.0f);
}

// Every camera parameter and control value, to see that nothing moved.
std::vector<double> snapshot(const Camera& camera)
{
    // The camera fills entries 0 to 6 and control i lands at 7 + i, so a mismatch reported as
    // "number 10" is control 3.
    std::vector<double> all = {camera.getElevation(), camera.getAzimuth(), camera.getDolly(),
                               camera.getTwist(),     camera.getLookAt().x, camera.getLookAt().y,
                               camera.getLookAt().z};
    // Control values come from the application singleton, so it has to be initialised with its
    // control table before a snapshot is taken.
    ModelerApplication* app = ModelerApplication::instance();
    for (int i = 0; i < app->controlCount(); ++i)
        all.push_back(app->controlValue(i));
    return all;
}

// What a new camera and the start-up controls are saved as.
const char kStartFile[] =
    "0.200000 3.141593 -20.000000 0.000000 0.000000 0.000000 0.000000\n"
    "0 0.000000\n1 0.000000\n2 -1.000000\n3 0.720000\n4 0.000000\n5 0.000000\n"
    "6 0.000000\n7 0.000000\n8 0.000000\n9 30.000000\n10 0.000000\n11 30.000000\n"
    "12 30.000000\n13 20.000000\n14 40.000000\n15 0.000000\n16 0.000000\n17 0.000000\n"
    "18 0.000000\n19 90.000000\n20 90.000000\n21 0.000000\n22 0.000000\n23 0.000000\n"
    "24 1.000000\n25 1.000000\n26 1.000000\n";

}  // namespace

// --- The text itself ------------------------------------------------------------

TEST(PositionFileText, NumbersAreWrittenAsPrintfFixedSixDecimals)
{
    // Picked for rounding and sign: -0.0000004 and -0.0 both print as "-0.000000" under %f,
    // 0.0000005 sits at the edge of the sixth decimal, and 1234567.125 needs more digits than a
    // float holds.
    const std::vector<double> values = {-0.0000004, 0.0000005, 1234567.125, -2.5, 1e-9, 187.0, -0.0};
    CameraPose pose;
    // Twist and look-at keep the defaults of CameraPose, which the expected line below takes to be
    // zero.
    pose.elevation = 5.7831855f;
    pose.azimuth = -1.0e-7f;
    pose.dolly = -123.456f;
    const std::vector<std::string> lines = splitLines(formatPositionFile(pose, values));
    ASSERT_EQ(lines.size(), values.size() + 1);

    char want[512];
    // The floats are widened to double before printing, so the text shows the stored float and not
    // the literal: -123.456f comes out as -123.456001.
    std::snprintf(want, sizeof want, "%f %f %f %f %f %f %f", double(pose.elevation),
                  double(pose.azimuth), double(pose.dolly), 0.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(lines[0], want);
    for (size_t i = 0; i < values.size(); ++i) {
        std::snprintf(want, sizeof want, "%d %f", int(i), values[i]);
        EXPECT_EQ(lines[i + 1], want);
    }
}

TEST(PositionFileReader, ReadsPointDecimalsWhateverTheGlobalLocale)
{
    // A locale whose decimal separator is a comma.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The new locale owns the Comma facet and deletes it with its last reference, so there is no
    // delete here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    // A stream takes the global locale when it is constructed, so it must be created after the
    // switch; built earlier, it would read with the point and prove nothing.
    std::istringstream in(std::string(kCameraLine) + "\n3 1.75\n");
    PositionData data;
    const bool ok = readPosition(in, NUM_CONTROLS, data);
    // Restored before the first ASSERT, because a failing ASSERT leaves the test at once and later
    // tests would then run with the comma locale.
    std::locale::global(previous);

    ASSERT_TRUE(ok);
    EXPECT_EQ(data.camera.dolly, -12.5f);
    ASSERT_EQ(data.controls.size(), 1u);
    // Exact comparison works because 1.75, like -12.5 above, has an exact float representation.
    EXPECT_EQ(data.controls[0], std::make_pair(3u, 1.75f));
}

// --- Open and save through the commands, without a display -----------------------

// The sliders and a never-shown ModelerWindows: its placeholder view's camera
// is the one the commands save and restore.
class PositionCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        fillControlTable(controls);
        app = ModelerApplication::instance();
        // The object InitHeadless returns is not needed and is deleted at once; the tests work on
        // the view that belongs to the ModelerWindows created next.
        delete app->InitHeadless(createCountingView, controls, NUM_CONTROLS, 340, 296);
        windows = new ModelerWindows;
        // Borrowed from the view, so the pointer is invalid once TearDown has run.
        camera = windows->view->camera;
    }

    // The application never deletes its windows; a test deletes the ones it
    // made (each window deletes its widgets, the view its camera).
    void TearDown() override
    {
        // Both windows are reached through the ModelerWindows object, so it has to be deleted
        // last.
        delete windows->controlsWindow;
        delete windows->modelWindow;
        delete windows;
    }

    // Reads the fixture's own table, not the application's current value.
    double startValue(int i) const { return double(controls[i].value); }

    ControlSpec controls[NUM_CONTROLS];
    ModelerApplication* app = nullptr;
    ModelerWindows* windows = nullptr;
    Camera* camera = nullptr;
    TempDir dir;
};

// The comparison is byte for byte, so changing a control's start value, its position in the table
// or the number of controls means updating kStartFile as well.
TEST_F(PositionCommand, SaveWritesTheNewCameraAndEveryStartValue)
{
    const std::string path = dir.path("start.pos");
    ASSERT_TRUE(windows->savePositionFile(path.c_str()));
    EXPECT_EQ(readFile(path), kStartFile);
}

TEST_F(PositionCommand, SaveThenOpenRestoresCameraAndControls)
{
    camera->setElevation(1.3f);
    camera->setAzimuth(-0.7f);
    camera->setDolly(-12.25f);
    camera->setTwist(0.35f);
    camera->setLookAt(Vec3f(1.5f, -2.25f, 0.125f));
    std::vector<double> saved(NUM_CONTROLS);
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        // Control i is put (i + 1)/29 of the way through its range, from 1/29 to 27/29, so each
        // one lies strictly between its ends. Most such fractions need more than six decimals: in
        // a range of 0 to 1, control 0 would be 0.0344828 and be saved as 0.034483, which
        // exercises the rounding.
        saved[i] = controls[i].minimum + (controls[i].maximum - controls[i].minimum) * (i + 1) / 29.0;
        app->setControlValue(i, saved[i]);
    }
    saved[XPOS] = 123.456789;   // outside its range: kept as it is
    app->setControlValue(XPOS, saved[XPOS]);
    // Taken from the application and not from `saved`, so any conversion made while setting a
    // value is not counted as an error of the file.
    const std::vector<double> before = snapshot(*camera);

    const std::string path = dir.path("pose.pos");
    ASSERT_TRUE(windows->savePositionFile(path.c_str()));

    // Move everything away, then restore.
    camera->setElevation(0.2f);
    camera->setAzimuth(3.0f);
    camera->setDolly(-20.0f);
    camera->setTwist(0.0f);
    camera->setLookAt(Vec3f(0, 0, 0));
    for (int i = 0; i < NUM_CONTROLS; ++i)
        app->setControlValue(i, startValue(i));

    ASSERT_TRUE(windows->openPositionFile(path.c_str()));
    const std::vector<double> after = snapshot(*camera);
    // The loop indexes both vectors by the size of `before`, so a difference in length has to stop
    // the test here. Its tolerance grows with the value: for XPOS at 123.456789 it is 5e-7 +
    // 7.4e-6, about 7.9e-6.
    ASSERT_EQ(after.size(), before.size());
    // Six decimals in the file, read back into floats: half a unit in the
    // sixth decimal, plus the float's own rounding.
    for (size_t k = 0; k < before.size(); ++k)
        EXPECT_NEAR(after[k], before[k], 5e-7 + std::fabs(before[k]) * 6e-8) << "number " << k;
    EXPECT_TRUE(camera->isDirty()) << "the next draw must re-derive eye and up";
}

// One file's text and the controls it changes; every other control keeps its
// start value and the camera takes kCameraLine's numbers.
struct ReadCase {
    // Becomes the suffix of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    std::string text;
    std::vector<std::pair<int, double>> changed;   // later entries win
};

class PositionReading : public PositionCommand, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PositionReading, AppliesThePairsBeforeTheFirstUnreadableOne)
{
    const ReadCase& c = GetParam();
    const std::string path = dir.path("case.pos");
    writeFile(path, c.text);
    ASSERT_TRUE(windows->openPositionFile(path.c_str()));
    expectCameraFromLine(*camera);
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        double want = startValue(i);
        for (const auto& change : c.changed)
            if (change.first == i)
                want = change.second;
        // Compared exactly, so a new case should use values a float holds exactly, such as 0.25 or
        // 99.5; 0.1 would come back slightly different.
        EXPECT_EQ(app->controlValue(i), want) << "control " << i;
    }
}

const std::string kCam = std::string(kCameraLine) + "\n";

// The cases named "Ends" put a valid pair, "1 3.5", after the bad one; YPOS must keep its start
// value, which shows that reading stops there and does not skip ahead. Index 27 is the first one
// past the last control, 26. In SignsAndExponents, 125e-2 and -1.25E1 are the usual 1.25 and
// -12.5.
INSTANTIATE_TEST_SUITE_P(
    Files, PositionReading,
    ::testing::Values(
        ReadCase{"CameraOnly", kCam, {}},
        ReadCase{"PairsInAnyOrder", kCam + "5 10\n0 1.5\n3 2.25\n", {{NOD_HEAD, 10}, {XPOS, 1.5}, {HEIGHT, 2.25}}},
        ReadCase{"IndexAtTheCountEnds", kCam + "0 1.5\n27 2\n1 3.5\n", {{XPOS, 1.5}}},
        ReadCase{"NegativeIndexEnds", kCam + "0 1.5\n-1 2\n1 3.5\n", {{XPOS, 1.5}}},
        ReadCase{"WordEnds", kCam + "0 1.5\nfoo 2\n1 3.5\n", {{XPOS, 1.5}}},
        ReadCase{"RepeatedIndexLaterWins", kCam + "3 1.25\n5 10\n3 2.5\n", {{HEIGHT, 1.25}, {NOD_HEAD, 10}, {HEIGHT, 2.5}}},
        ReadCase{"CrLfLineEnds", "0.5 1.25 -12.5 0.25 1 -2 3\r\n0 1.5\r\n26 0.25\r\n", {{XPOS, 1.5}, {BLUE_LIGHT, 0.25}}},
        ReadCase{"OneNumberPerLine", "0.5\n1.25\n-12.5\n0.25\n1\n-2\n3\n0\n1.5\n26\n0.25\n", {{XPOS, 1.5}, {BLUE_LIGHT, 0.25}}},
        ReadCase{"AllOnOneLineWithTabs", "0.5\t1.25 -12.5 0.25 1 -2 3 0 1.5\t26 0.25", {{XPOS, 1.5}, {BLUE_LIGHT, 0.25}}},
        ReadCase{"SignsAndExponents", "+0.5 125e-2 -1.25E1 0.25 1 -2 3\n0 +1.5e0\n1 -2.5E-1\n", {{XPOS, 1.5}, {YPOS, -0.25}}},
        ReadCase{"TrailingIndexWithoutValue", kCam + "0 1.5\n1", {{XPOS, 1.5}}},
        ReadCase{"ValuesOutOfRangeAreKept", kCam + "3 99.5\n7 -4\n23 1000\n", {{HEIGHT, 99.5}, {POP_EYES, -4}, {ANIMATE_FLY, 1000}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a negative elevation is shifted: -0.5 becomes 5.7831853, while 7.0 stays as it is although
// it exceeds a full turn of about 6.2832.
TEST_F(PositionCommand, NegativeElevationGetsOneTurnAdded)
{
    const struct {
        const char* text;
        double elevation;
    } cases[] = {
        {"-0.5 0 -20 0 0 0 0\n", 5.7831855},   // -0.5 + 2 pi
        {"7.0 0 -20 0 0 0 0\n", 7.0},
        {"0 0 -20 0 0 0 0\n", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir.path("elevation.pos");
        writeFile(path, c.text);
        ASSERT_TRUE(windows->openPositionFile(path.c_str()));
        EXPECT_NEAR(camera->getElevation(), c.elevation, 1e-6);
    }
}

TEST_F(PositionCommand, UnreadableCameraLineChangesNothing)
{
    // Camera and control are moved off their start values first, so a failed open that reset them
    // to the defaults would be noticed too.
    camera->setElevation(1.0f);
    camera->setDolly(-7.0f);
    app->setControlValue(HEIGHT, 1.5);
    const std::vector<double> before = snapshot(*camera);
    const char* const texts[] = {
        "",
        "0.5 1.25 -12.5\n",                        // three of seven numbers
        "0.5 1.25 -12.5 0.25 1 -2\n",              // six, and the end of the file
        "0.5 1.25 x 0.25 1 -2 3\n0 1.5\n3 2\n",    // a word among them; valid pairs follow
    };
    for (const char* text : texts) {
        SCOPED_TRACE(std::string("file: ") + text);
        const std::string path = dir.path("bad-camera.pos");
        writeFile(path, text);
        // Each capture is closed before the next text starts, since googletest allows one stderr
        // capture at a time.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(windows->openPositionFile(path.c_str()));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(path), std::string::npos) << err;
        // A single newline means the failure is reported in exactly one line.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(snapshot(*camera), before);
    }
}

TEST_F(PositionCommand, MissingFileIsReportedAndChangesNothing)
{
    camera->setTwist(0.5f);
    const std::vector<double> before = snapshot(*camera);
    const std::string path = dir.path("no-such.pos");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(windows->openPositionFile(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: couldn't read position file " + path + "\n");
    EXPECT_EQ(snapshot(*camera), before);
}

// --- The redraw after opening (shown windows) --------------------------------------

using PositionRedraw = AppWindowsTest;

TEST_F(PositionRedraw, OpeningRedrawsTheViewOnceAndFailuresNotAtAll)
{
    TempDir dir;
    showWindows();
    // The cast is unchecked: it relies on the fixture's windows having been built with a
    // CountingView.
    CountingView* view = static_cast<CountingView*>(windows->view);

    const std::string bad = dir.path("bad.pos");
    writeFile(bad, "1 2 3\n");
    // Keeps the two expected error messages out of the test's output; their text is dropped, as
    // other tests check it.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(windows->openPositionFile(bad.c_str()));
    EXPECT_FALSE(windows->openPositionFile(dir.path("missing.pos").c_str()));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(view->damage(), 0) << "a failed open redrew the view";

    const std::string good = dir.path("good.pos");
    writeFile(good, kCam + "3 1.25\n9 45\n");
    // Showing the windows may already have drawn the view, so draws are counted from here.
    const int drawsBefore = view->draws;
    ASSERT_TRUE(windows->openPositionFile(good.c_str()));
    // Opening only marks the view as damaged; the drawing happens while settleEvents handles
    // events. The camera and two controls change, yet they must share one draw.
    EXPECT_NE(view->damage(), 0);
    settleEvents();
    EXPECT_EQ(view->draws, drawsBefore + 1);
    EXPECT_EQ(app->controlValue(WAVE_LEFT_ARM), 45.0);
}
