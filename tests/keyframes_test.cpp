// Keyframe maths and keys files: step, linear and monotone smooth blends on a
// table of key sets, angles the short way round, the turntable's even turn,
// and keys files good and bad.
#include "tests/support/TestSupport.h"

#include "ranges/KeyFile.h"
#include "ranges/KeyInterpolation.h"
#include "ranges/Turntable.h"
#include "view/Camera.h"

#include <cmath>
#include <sstream>

namespace {

// Checks blends of keyed values and angles, the turntable's pose step and the keys-file parser
// against fixed cases. The blend tests put frames, modes and values side by side in equal-length
// lists, then ask interpolateValue or interpolateAngle for frames on, between and outside the
// keys. Tables of KeySet, AngleCase and BadKeys rows feed the parameterised tests, so a new row
// runs through each test of its suite. Turntable poses go on into a Camera, whose eye positions
// are compared, and the parser reads its text from string streams.
KeyTimes keyTimes(const std::vector<int>& frames, KeyMode mode)
{
    KeyTimes keys;
    keys.frames = frames;
    keys.modes.assign(frames.size(), mode);
    return keys;
}

// Radians per degree: the tables are in degrees, so angles are multiplied by this going in and
// divided by it coming out.
const double kDeg = kPiF / 180;

}  // namespace

// ---------------------------------------------------------------------------
// One channel's values over a table of key sets.

struct KeySet {
    // Also becomes the test's name suffix, so it must be unique and made of letters, digits or
    // underscores, as GoogleTest requires.
    const char* name;
    // Must rise strictly and be as long as values, because the tests walk from each key to the
    // next by index.
    std::vector<int> frames;
    std::vector<double> values;
    // Only the smooth test reads these. A later key outside them would fail that test by itself,
    // since the walk includes the key at the end of each stretch.
    double low, high;   // the control's range the keys lie in
};

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the same namespace as
// KeySet; without it a failure would print the struct's raw bytes.
void PrintTo(const KeySet& set, std::ostream* os)
{
    *os << set.name;
}

class KeyBlend : public ::testing::TestWithParam<KeySet> {};

// Walks each stretch frame by frame, carrying the previous value along to catch any step in the
// wrong direction. The SingleKey row has no stretch, so for it only the exact check at the key
// runs.
TEST_P(KeyBlend, SmoothPassesEveryKeyIsMonotoneAndStaysInRange)
{
    const KeySet& set = GetParam();
    const KeyTimes keys = keyTimes(set.frames, SMOOTH_KEY);
    for (std::size_t k = 0; k < set.frames.size(); ++k)
        EXPECT_EQ(interpolateValue(keys, set.values, set.frames[k]), set.values[k]) << "key " << k;
    for (std::size_t k = 0; k + 1 < set.frames.size(); ++k) {
        const double y0 = set.values[k], y1 = set.values[k + 1];
        double previous = y0;
        // Starts one frame after the key, whose value previous already holds, and includes the
        // next key so that the step into it is checked too. Keys at 0 and 8 give frames 1 to 8.
        for (int frame = set.frames[k] + 1; frame <= set.frames[k + 1]; ++frame) {
            const double y = interpolateValue(keys, set.values, frame);
            // The two neighbouring keys are a tighter bound than low and high: between Rising's
            // keys 5 and 50 a value of 51 fails here although the range reaches 60.
            EXPECT_GE(y, std::min(y0, y1)) << "frame " << frame;
            EXPECT_LE(y, std::max(y0, y1)) << "frame " << frame;
            EXPECT_GE(y, set.low) << "frame " << frame;
            EXPECT_LE(y, set.high) << "frame " << frame;
            // Equal keys take this branch as well; there the two bounds above coincide and already
            // pin the value.
            if (y1 >= y0) {
                EXPECT_GE(y, previous) << "falls at frame " << frame << " between rising keys";
            } else {
                EXPECT_LE(y, previous) << "rises at frame " << frame << " between falling keys";
            }
            previous = y;
        }
    }
}

TEST_P(KeyBlend, LinearHalfwayIsTheExactAverageAndStepHolds)
{
    const KeySet& set = GetParam();
    const KeyTimes linear = keyTimes(set.frames, LINEAR_KEY);
    const KeyTimes step = keyTimes(set.frames, STEP_KEY);
    for (std::size_t k = 0; k + 1 < set.frames.size(); ++k) {
        // Stops short of the next key, because a step changes exactly on that frame; the check
        // after the loop covers it.
        for (int frame = set.frames[k]; frame < set.frames[k + 1]; ++frame)
            EXPECT_EQ(interpolateValue(step, set.values, frame), set.values[k]) << "frame " << frame;
        EXPECT_EQ(interpolateValue(step, set.values, set.frames[k + 1]), set.values[k + 1]);
        const int span = set.frames[k + 1] - set.frames[k];
        // An odd span has no whole frame in its middle. Rising's stretch from 8 to 30 spans 22, so
        // frame 19 must give (5 + 50) / 2 = 27.5, compared without a tolerance.
        if (span % 2 == 0) {
            EXPECT_EQ(interpolateValue(linear, set.values, set.frames[k] + span / 2),
                      (set.values[k] + set.values[k + 1]) / 2)
                << "halfway after key " << k;
        }
    }
}

// Compares exactly, so a blend that weights two equal keys and adds them must not drift by a
// rounding error. The row with double(0.2f) is there to show such drift, which round numbers like
// 30 could hide.
TEST_P(KeyBlend, FlatStretchesHoldExactlyInEveryMode)
{
    const KeySet& set = GetParam();
    for (KeyMode mode : {STEP_KEY, LINEAR_KEY, SMOOTH_KEY}) {
        const KeyTimes keys = keyTimes(set.frames, mode);
        // The equality test sits in the inner loop's condition, so a stretch whose ends differ is
        // skipped without a single pass.
        for (std::size_t k = 0; k + 1 < set.frames.size(); ++k)
            for (int frame = set.frames[k]; set.values[k] == set.values[k + 1] && frame < set.frames[k + 1]; ++frame)
                EXPECT_EQ(interpolateValue(keys, set.values, frame), set.values[k]) << "mode " << mode << " frame " << frame;
    }
}

TEST_P(KeyBlend, ValuesHoldBeforeTheFirstKeyAndAfterTheLast)
{
    const KeySet& set = GetParam();
    for (KeyMode mode : {STEP_KEY, LINEAR_KEY, SMOOTH_KEY}) {
        const KeyTimes keys = keyTimes(set.frames, mode);
        // For SingleKey, with its one key at frame 5, these two lines ask for frames 0 and 12 and
        // expect 0.72 both times.
        EXPECT_EQ(interpolateValue(keys, set.values, set.frames.front() - 5), set.values.front());
        EXPECT_EQ(interpolateValue(keys, set.values, set.frames.back() + 7), set.values.back());
    }
}

// The rows vary slope, spacing and turning points. PeakAtTheRangeEdgeWithUnevenSpacing puts its
// top key of 60 on the upper limit, so any overshoot there also leaves the range.
INSTANTIATE_TEST_SUITE_P(
    Sets, KeyBlend,
    ::testing::Values(
        KeySet{"Flat", {0, 10, 20}, {30, 30, 30}, 0, 100},
        KeySet{"FlatAtAFractionThenRising", {0, 10, 30}, {double(0.2f), double(0.2f), 0.7}, 0, 0.8},
        KeySet{"Rising", {0, 8, 30, 34}, {0, 5, 50, 60}, 0, 60},
        KeySet{"Falling", {2, 12, 14, 40}, {90, 80, 10, -40}, -40, 90},
        KeySet{"Peaked", {0, 10, 20}, {0, 60, 0}, 0, 60},
        KeySet{"PeakAtTheRangeEdgeWithUnevenSpacing", {0, 2, 40, 42}, {0, 59, 60, 0}, 0, 60},
        // A step up between two flat stretches: any cubic through the
        // keys with slopes from centred differences overshoots here.
        KeySet{"StairWithUnevenSpacing", {0, 20, 22, 60}, {0.8, 0.8, 0, 0}, 0, 0.8},
        KeySet{"Zigzag", {0, 4, 6, 14, 16}, {-45, 60, -45, 60, -45}, -45, 60},
        KeySet{"SingleKey", {5}, {0.72}, 0.5, 3}),
    [](const ::testing::TestParamInfo<KeySet>& info) { return std::string(info.param.name); });

// Each stretch follows the mode of the key it starts at.
TEST(KeyModes, EachStretchTakesTheEarlierKeysMode)
{
    KeyTimes keys;
    keys.frames = {0, 10, 20, 30};
    // The last key starts no stretch, so its mode must not matter: the smooth stretch from 20 to
    // 30 has to stay smooth although it ends at a step key.
    keys.modes = {STEP_KEY, LINEAR_KEY, SMOOTH_KEY, STEP_KEY};
    const std::vector<double> values = {0, 10, 30, 40};
    EXPECT_EQ(interpolateValue(keys, values, 9), 0.0);     // held
    EXPECT_EQ(interpolateValue(keys, values, 15), 20.0);   // halfway
    const double smooth = interpolateValue(keys, values, 25);
    EXPECT_GT(smooth, 30.0);
    EXPECT_LT(smooth, 40.0);
    EXPECT_NE(smooth, 35.0);   // eases into the last key, not a straight line
}

// ---------------------------------------------------------------------------
// Angles take the shorter way round.

struct AngleCase {
    const char* name;
    // Either angle may lie outside one turn, and the two may be several turns apart.
    double fromDeg, toDeg;
    double halfwayDeg;   // modulo a turn
};

void PrintTo(const AngleCase& c, std::ostream* os)
{
    *os << c.name;
}

class AngleBlend : public ::testing::TestWithParam<AngleCase> {};

TEST_P(AngleBlend, CrossesTheWrapTheShortWay)
{
    const AngleCase& c = GetParam();
    const std::vector<double> angles = {c.fromDeg * kDeg, c.toDeg * kDeg};
    // The signed difference within half a turn: 350 to 10 gives -340, which becomes +20. For 370
    // to -710 the difference is three whole turns, so it becomes 0 and the angle may hardly move.
    double shortWayDeg = std::remainder(c.toDeg - c.fromDeg, 360.0);
    for (KeyMode mode : {LINEAR_KEY, SMOOTH_KEY}) {
        const KeyTimes keys = keyTimes({0, 20}, mode);
        EXPECT_EQ(interpolateAngle(keys, angles, 0), angles[0]);
        EXPECT_EQ(interpolateAngle(keys, angles, 20), angles[1]);   // the key's own value, not a turn off
        // With only two keys both modes must pass the middle of the arc at the middle frame, so
        // one expected value serves for linear and smooth.
        const double halfway = interpolateAngle(keys, angles, 10) / kDeg;
        // The remainder makes results a whole turn apart equal, so 360 and 0 both satisfy an
        // expected halfway of 0.
        EXPECT_NEAR(std::remainder(halfway - c.halfwayDeg, 360.0), 0.0, 1e-9) << "got " << halfway;
        // Every step moves along the short arc: never more than it in total.
        double travelledDeg = 0;
        for (int frame = 1; frame <= 19; ++frame)
            travelledDeg += std::fabs(std::remainder(
                (interpolateAngle(keys, angles, frame) - interpolateAngle(keys, angles, frame - 1)) / kDeg, 360.0));
        // Step sizes are added without sign, so swinging back and forth is caught as well as the
        // long way round: 350 to 10 may use up 20 degrees, not 340.
        EXPECT_LE(travelledDeg, std::fabs(shortWayDeg) + 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AngleBlend,
    ::testing::Values(AngleCase{"Azimuth350To10PassesZero", 350, 10, 0},
                      AngleCase{"Azimuth10To350PassesZero", 10, 350, 0},
                      AngleCase{"NegativeToPositive", -30, 50, 10},
                      AngleCase{"WithinATurn", 20, 100, 60},
                      AngleCase{"SeveralTurnsApart", 370, 10 - 720, 10},
                      AngleCase{"ElevationBelowZeroAsStored", 354.27, 5.73, 0}),
    [](const ::testing::TestParamInfo<AngleCase>& info) { return std::string(info.param.name); });

TEST(AngleBlendSmooth, ThreeKeysAcrossTheWrapStayOnTheShortArcs)
{
    // 300 -> 350 -> 30 degrees: the smooth curve keeps rising through 0.
    const KeyTimes keys = keyTimes({0, 10, 20}, SMOOTH_KEY);
    // The short arcs are +50 and +40 degrees, both forwards, so no step may be negative.
    const std::vector<double> angles = {300 * kDeg, 350 * kDeg, 30 * kDeg};
    double previous = 300;
    for (int frame = 1; frame <= 20; ++frame) {
        const double deg = interpolateAngle(keys, angles, frame) / kDeg;
        const double stepDeg = std::remainder(deg - previous, 360.0);
        EXPECT_GE(stepDeg, 0.0) << "frame " << frame;
        EXPECT_LE(stepDeg, 40.0) << "frame " << frame;
        previous = deg;
    }
    EXPECT_NEAR(std::remainder(previous - 30, 360.0), 0.0, 1e-9);
}

// Away from the wrap an angle blends like any other value, in every stretch
// of a long run of keys with mixed modes.
TEST(AngleBlendSmooth, MatchesThePlainBlendWhereNoKeyCrossesTheWrap)
{
    KeyTimes keys;
    keys.frames = {0, 3, 10, 12, 20, 31, 40};
    keys.modes = {SMOOTH_KEY, SMOOTH_KEY, LINEAR_KEY, SMOOTH_KEY, STEP_KEY, SMOOTH_KEY, SMOOTH_KEY};
    // Neighbouring keys differ by at most 2.5 (2.9 to 0.4), which is less than half a turn in
    // radians. The direct way is therefore the short way, and both functions must agree.
    const std::vector<double> angles = {0.1, 0.9, 2.0, 1.2, 1.3, 2.9, 0.4};
    // Runs two frames past either end, so the held values are compared too.
    for (int frame = -2; frame <= 42; ++frame)
        EXPECT_NEAR(interpolateAngle(keys, angles, frame), interpolateValue(keys, angles, frame), 1e-12)
            << "frame " << frame;
}

// ---------------------------------------------------------------------------
// The turntable: distance and elevation kept, the azimuth in even steps.

class TurntableCount : public ::testing::TestWithParam<int> {};

// Turns a copy of one start pose to each draw, checks what must stay unchanged exactly, and
// measures the rest on the camera built from the pose.
TEST_P(TurntableCount, GoesOnceRoundInEvenStepsAtTheStartDistanceAndElevation)
{
    const int count = GetParam();
    CameraPose start;
    start.elevation = 0.25f;
    start.azimuth = 2.6f;
    start.dolly = -19;
    start.twist = 0.1f;
    start.lookAt[1] = 0.6f;
    // One more than count, to hold the closing draw that is compared with the first.
    std::vector<Camera> cameras(std::size_t(count) + 1);
    for (int i = 0; i <= count; ++i) {
        // Each draw begins from the start pose again, so i alone decides the angle and errors
        // cannot add up from draw to draw.
        CameraPose pose = start;
        turnTurntable(pose, i, count);
        EXPECT_EQ(pose.elevation, start.elevation);
        EXPECT_EQ(pose.dolly, start.dolly);
        EXPECT_EQ(pose.twist, start.twist);
        Camera& camera = cameras[std::size_t(i)];
        camera.setElevation(pose.elevation);
        camera.setAzimuth(pose.azimuth);
        camera.setDolly(pose.dolly);
        camera.setTwist(pose.twist);
        camera.setLookAt(Vec3f(pose.lookAt[0], pose.lookAt[1], pose.lookAt[2]));
        // Comes after the setters and before getEye, so that the eye belongs to this pose.
        camera.computeEyeAndUp();
        EXPECT_NEAR((camera.getEye() - camera.getLookAt()).length(), 19.0, 1e-4) << "draw " << i;
        // What is left of the azimuth after taking off the start and i / count of a turn, ignoring
        // whole turns. For count 4, draw 1 must stand a quarter turn on.
        const double stepRad = std::remainder(double(pose.azimuth) - start.azimuth - kTwoPiF * i / count, kTwoPiF);
        EXPECT_NEAR(stepRad, 0.0, 1e-5) << "draw " << i;
    }
    // Draw `count` is draw 0 again: the loop closes without a repeated frame.
    const Vec3f first = cameras.front().getEye(), again = cameras.back().getEye();
    EXPECT_NEAR((first - again).length(), 0.0, 1e-4);
    // With a count of 1, cameras[1] is the closing draw, which equals the first, so this check
    // would fail.
    if (count > 1) {
        EXPECT_GT((first - cameras[1].getEye()).length(), 1e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, TurntableCount, ::testing::Values(1, 4, 7, 36, 360));

// ---------------------------------------------------------------------------
// Keys files.

TEST(KeyFileParse, ReadsFramesPathsAndModesSkippingCommentsAndBlankLines)
{
    std::istringstream text("# a walk\n"
                            "\n"
                            "0 stand.pos smooth   # first\n"
                            "  12\tsub/wave.pos\n"
                            "30 /abs/turn.pos step\n"
                            "31 x.pos linear\n");
    std::vector<KeyLine> keys;
    std::string error;
    ASSERT_TRUE(parseKeys(text, "k.keys", "dir", keys, &error)) << error;
    // Stops the test on a wrong count, since the lines below index four entries.
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].frame, 0);
    EXPECT_EQ(keys[0].path, "dir/stand.pos");
    EXPECT_EQ(keys[0].mode, SMOOTH_KEY);
    EXPECT_EQ(keys[0].lineNumber, 3);
    EXPECT_EQ(keys[1].frame, 12);
    EXPECT_EQ(keys[1].path, "dir/sub/wave.pos");
    EXPECT_EQ(keys[1].mode, LINEAR_KEY);   // the default
    EXPECT_EQ(keys[2].path, "/abs/turn.pos");
    EXPECT_EQ(keys[2].mode, STEP_KEY);
    EXPECT_EQ(keys[3].mode, LINEAR_KEY);
}

struct BadKeys {
    const char* name;
    const char* text;
    const char* message;   // the whole message
};

void PrintTo(const BadKeys& c, std::ostream* os)
{
    *os << c.name;
}

class KeyFileBad : public ::testing::TestWithParam<BadKeys> {};

// Passes an empty folder and compares the whole message, so a change to the parser's wording must
// be matched in the table.
TEST_P(KeyFileBad, NamesTheFileAndLine)
{
    std::istringstream text(GetParam().text);
    std::vector<KeyLine> keys;
    std::string error;
    EXPECT_FALSE(parseKeys(text, "k.keys", "", keys, &error));
    EXPECT_EQ(error, GetParam().message);
}

// The limits are tried just outside, with -1 and 100000. FramesNotIncreasing repeats frame 10, so
// equal frames are refused like falling ones, and its comment line moves the reported line to 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyFileBad,
    ::testing::Values(
        BadKeys{"NoKeys", "# nothing\n\n", "k.keys: holds no keys (lines of FRAME PATH [step|linear|smooth])"},
        BadKeys{"Empty", "", "k.keys: holds no keys (lines of FRAME PATH [step|linear|smooth])"},
        BadKeys{"FrameNotANumber", "0 a.pos\nten b.pos\n", "k.keys:2: 'ten' is not a frame number (0 to 99999)"},
        BadKeys{"NegativeFrame", "-1 a.pos\n", "k.keys:1: '-1' is not a frame number (0 to 99999)"},
        BadKeys{"FractionalFrame", "1.5 a.pos\n", "k.keys:1: '1.5' is not a frame number (0 to 99999)"},
        BadKeys{"FrameTooLarge", "100000 a.pos\n", "k.keys:1: '100000' is not a frame number (0 to 99999)"},
        BadKeys{"NoPath", "0 a.pos\n5\n", "k.keys:2: frame 5 has no position file (FRAME PATH [step|linear|smooth])"},
        BadKeys{"UnknownMode", "0 a.pos cubic\n", "k.keys:1: 'cubic' is not one of step, linear, smooth"},
        BadKeys{"ExtraField", "0 a.pos step now\n", "k.keys:1: 'now' is one field too many (FRAME PATH [step|linear|smooth])"},
        BadKeys{"FramesNotIncreasing", "0 a.pos\n10 b.pos\n# c\n10 c.pos\n",
                "k.keys:4: frame 10 does not come after frame 10"},
        BadKeys{"FramesGoingBack", "5 a.pos\n2 b.pos\n", "k.keys:2: frame 2 does not come after frame 5"}),
    [](const ::testing::TestParamInfo<BadKeys>& info) { return std::string(info.param.name); });
