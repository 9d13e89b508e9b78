// The walk and fly scripts, driven the way the program drives them: by
// drawing the creature view. Expected values are worked out by hand from the
// walk table and the flight's steps.
#include "tests/support/TestSupport.h"

#include "app/ModelerApplication.h"
#include "creature/CreatureView.h"
#include "draw/DrawSettings.h"

#include <array>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Values = std::vector<std::pair<int, double>>;

// Controls a walk frame may write. Before a frame is applied they are set to
// an odd sentinel, so a control outside the frame's column must keep it.
const int kWalkControls[] = {
    YPOS, ZPOS, LOWER_LEFT_LEG, LOWER_RIGHT_LEG, RAISE_LEFT_ARM, MOVE_LEFT_UPPER_ARM,
    RAISE_RIGHT_ARM, MOVE_RIGHT_UPPER_ARM, NOD_HEAD, WIGGLE_EARS, ROLL_EYES,
    FLAP_LEFT_WING, FLAP_RIGHT_WING, TURN_WAIST, WIGGLE_TAIL};
const double kSentinel = 7.25;

class CreatureScriptsTest : public CreatureTest {
protected:
    void SetUp() override
    {
        CreatureTest::SetUp();
        setQuality(POOR);   // the scripts do not care; fewer vertices per draw
    }
    void TearDown() override
    {
        ModelerApplication::instance()->setAnimating(false);
        CreatureTest::TearDown();
    }

    std::array<double, NUM_CONTROLS> snapshot() const
    {
        std::array<double, NUM_CONTROLS> values;
        for (int i = 0; i < NUM_CONTROLS; ++i)
            values[i] = value(i);
        return values;
    }
};

// ---------------------------------------------------------------------------
// Walk.
struct WalkFrame {
    double walkValue;
    Values written;   // every control the frame's column writes, with its value
};

void PrintTo(const WalkFrame& frame, std::ostream* out)
{
    *out << "walk value " << frame.walkValue;
}

// Frames at every column's ends, a negative frame and a fractional value.
std::vector<WalkFrame> walkFrames()
{
    const double third = 1.0 / 3, twoThirds = 2.0 / 3;
    return {
        {0, {{YPOS, 0}, {ZPOS, -1}, {LOWER_LEFT_LEG, 90}, {LOWER_RIGHT_LEG, 90},
             {RAISE_LEFT_ARM, 0}, {MOVE_LEFT_UPPER_ARM, 30}, {RAISE_RIGHT_ARM, 20},
             {MOVE_RIGHT_UPPER_ARM, 40}, {NOD_HEAD, 0}, {WIGGLE_EARS, 0}, {ROLL_EYES, 0},
             {FLAP_LEFT_WING, 0}, {FLAP_RIGHT_WING, 0}}},
        {14, {{YPOS, 0.84}, {ZPOS, -0.58}, {LOWER_LEFT_LEG, 48}, {LOWER_RIGHT_LEG, 48},
              {RAISE_LEFT_ARM, -4}, {MOVE_LEFT_UPPER_ARM, 16}, {RAISE_RIGHT_ARM, 6},
              {MOVE_RIGHT_UPPER_ARM, 40 - 56 * third}, {NOD_HEAD, -28}, {WIGGLE_EARS, -28},
              {ROLL_EYES, 168}, {FLAP_LEFT_WING, 56}, {FLAP_RIGHT_WING, 56}}},
        {15, {{YPOS, 0.9}, {ZPOS, -0.55}, {LOWER_LEFT_LEG, 45}, {LOWER_RIGHT_LEG, 45},
              {RAISE_LEFT_ARM, -5}, {MOVE_LEFT_UPPER_ARM, 15}, {RAISE_RIGHT_ARM, 5},
              {MOVE_RIGHT_UPPER_ARM, 20}, {NOD_HEAD, -30}, {WIGGLE_EARS, -30},
              {ROLL_EYES, 180}, {FLAP_LEFT_WING, 60}, {FLAP_RIGHT_WING, 60}}},
        {30, {{YPOS, 1.8}, {ZPOS, -0.1}, {LOWER_LEFT_LEG, 0}, {LOWER_RIGHT_LEG, 0},
              {RAISE_LEFT_ARM, -10}, {MOVE_LEFT_UPPER_ARM, 0}, {RAISE_RIGHT_ARM, -10},
              {MOVE_RIGHT_UPPER_ARM, 0}, {NOD_HEAD, 0}, {WIGGLE_EARS, 0}, {ROLL_EYES, 0},
              {FLAP_LEFT_WING, 0}, {FLAP_RIGHT_WING, 0}}},
        {31, {{LOWER_LEFT_LEG, 1}, {RAISE_LEFT_ARM, -11}, {RAISE_RIGHT_ARM, -9},
              {WIGGLE_EARS, 1}, {TURN_WAIST, 0}, {WIGGLE_TAIL, twoThirds}}},
        {60, {{LOWER_LEFT_LEG, 30}, {RAISE_LEFT_ARM, -40}, {RAISE_RIGHT_ARM, 20},
              {WIGGLE_EARS, 30}, {TURN_WAIST, 15}, {WIGGLE_TAIL, 20}}},
        {61, {{LOWER_LEFT_LEG, 29}, {LOWER_RIGHT_LEG, -1}, {RAISE_LEFT_ARM, -39},
              {RAISE_RIGHT_ARM, 19}, {WIGGLE_EARS, 29}, {TURN_WAIST, 14},
              {WIGGLE_TAIL, 20 - twoThirds}}},
        {90, {{LOWER_LEFT_LEG, 0}, {LOWER_RIGHT_LEG, -30}, {RAISE_LEFT_ARM, -10},
              {RAISE_RIGHT_ARM, -10}, {WIGGLE_EARS, 0}, {TURN_WAIST, -15}, {WIGGLE_TAIL, 0}}},
        {91, {{LOWER_LEFT_LEG, -1}, {LOWER_RIGHT_LEG, -28}, {RAISE_LEFT_ARM, -9},
              {RAISE_RIGHT_ARM, -11}, {WIGGLE_EARS, 1}, {TURN_WAIST, -14},
              {WIGGLE_TAIL, twoThirds}}},
        {120, {{LOWER_LEFT_LEG, -30}, {LOWER_RIGHT_LEG, 30}, {RAISE_LEFT_ARM, 20},
               {RAISE_RIGHT_ARM, -40}, {WIGGLE_EARS, 30}, {TURN_WAIST, 15}, {WIGGLE_TAIL, 20}}},
        {121, {{LOWER_LEFT_LEG, -29}, {LOWER_RIGHT_LEG, 29}, {RAISE_LEFT_ARM, 19},
               {RAISE_RIGHT_ARM, -39}, {WIGGLE_EARS, 29}, {TURN_WAIST, 15},
               {WIGGLE_TAIL, 20 - twoThirds}}},
        {180, {{LOWER_LEFT_LEG, 30}, {LOWER_RIGHT_LEG, -30}, {RAISE_LEFT_ARM, -40},
               {RAISE_RIGHT_ARM, 20}, {WIGGLE_EARS, -30}, {TURN_WAIST, -15}, {WIGGLE_TAIL, -20}}},
        {-7, {{YPOS, -0.42}, {ZPOS, -1.21}, {LOWER_LEFT_LEG, 111}, {LOWER_RIGHT_LEG, 111},
              {RAISE_LEFT_ARM, 2}, {MOVE_LEFT_UPPER_ARM, 37}, {RAISE_RIGHT_ARM, 27},
              {MOVE_RIGHT_UPPER_ARM, 40 + 28 * third}, {NOD_HEAD, 14}, {WIGGLE_EARS, 14},
              {ROLL_EYES, -84}, {FLAP_LEFT_WING, -28}, {FLAP_RIGHT_WING, -28}}},
        {45.7, {{LOWER_LEFT_LEG, 15}, {RAISE_LEFT_ARM, -25}, {RAISE_RIGHT_ARM, 5},
                {WIGGLE_EARS, 15}, {TURN_WAIST, 7}, {WIGGLE_TAIL, 10}}},
    };
}

class WalkFrameTest : public CreatureScriptsTest, public ::testing::WithParamInterface<WalkFrame> {};

TEST_P(WalkFrameTest, WritesItsColumnAndNothingElse)
{
    const WalkFrame& frame = GetParam();
    for (int control : kWalkControls)
        setValue(control, kSentinel);
    lastWalkFrame = 9999;   // so that every frame of the table, 0 too, is a change
    setValue(ANIMATE_WALK, frame.walkValue);
    const std::array<double, NUM_CONTROLS> before = snapshot();
    view->draw();

    std::map<int, double> expected(frame.written.begin(), frame.written.end());
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        const auto found = expected.find(i);
        const double want = found != expected.end() ? found->second : before[i];
        EXPECT_NEAR(value(i), want, 1e-9) << "control " << i;
    }
    EXPECT_EQ(lastWalkFrame, int(frame.walkValue));
}

INSTANTIATE_TEST_SUITE_P(Frames, WalkFrameTest, ::testing::ValuesIn(walkFrames()),
                         [](const ::testing::TestParamInfo<WalkFrame>& info) {
                             const double v = info.param.walkValue;
                             std::string name = v < 0 ? "Minus" + std::to_string(int(-v))
                                                      : std::to_string(int(v));
                             if (v != int(v))
                                 name += "Point7";
                             return "Frame" + name;
                         });

// The walk applies a frame only when the slider moved away from the frame
// applied last, so poses set by hand stay until the walk value changes.
TEST_F(CreatureScriptsTest, WalkDoesNothingWhileTheSliderHoldsTheLastFrame)
{
    const std::array<double, NUM_CONTROLS> startUp = snapshot();
    view->draw();   // start-up: walk value 0, last frame 0
    EXPECT_EQ(snapshot(), startUp);

    setValue(ANIMATE_WALK, 40);
    view->draw();
    EXPECT_DOUBLE_EQ(value(LOWER_LEFT_LEG), 10);
    setValue(LOWER_LEFT_LEG, 77);
    setValue(TURN_WAIST, -3);
    view->draw();
    view->draw();
    EXPECT_DOUBLE_EQ(value(LOWER_LEFT_LEG), 77);
    EXPECT_DOUBLE_EQ(value(TURN_WAIST), -3);

    setValue(ANIMATE_WALK, 41);   // any change re-poses
    view->draw();
    EXPECT_DOUBLE_EQ(value(LOWER_LEFT_LEG), 11);
    EXPECT_DOUBLE_EQ(value(TURN_WAIST), 5);
}

// A fractional walk value never equals the integer frame kept, so its frame
// is applied again at every draw.
TEST_F(CreatureScriptsTest, FractionalWalkValueIsReappliedAtEveryDraw)
{
    setValue(ANIMATE_WALK, 45.5);
    for (int draw = 0; draw < 3; ++draw) {
        setValue(LOWER_LEFT_LEG, 77);
        setValue(WIGGLE_TAIL, -13);
        view->draw();
        EXPECT_DOUBLE_EQ(value(LOWER_LEFT_LEG), 15) << "draw " << draw;
        EXPECT_DOUBLE_EQ(value(WIGGLE_TAIL), 10) << "draw " << draw;
        EXPECT_EQ(lastWalkFrame, 45);
    }
}

// ---------------------------------------------------------------------------
// Flight.

// With animation off the fly script writes nothing at all, not even its frame.
TEST_F(CreatureScriptsTest, FlightWritesNothingWhileNotAnimating)
{
    for (double frame : {0.0, 100.0, 170.0, 187.0}) {
        setValue(ANIMATE_FLY, frame);
        const std::array<double, NUM_CONTROLS> before = snapshot();
        view->draw();
        view->draw();
        EXPECT_EQ(snapshot(), before) << "fly frame " << frame;
    }
}

// Both scripts run in one draw, the flight's writes last.
TEST_F(CreatureScriptsTest, FlightWritesAfterTheWalk)
{
    ModelerApplication::instance()->setAnimating(true);
    setValue(ANIMATE_WALK, 10);   // walk frame 10: NOD_HEAD -20
    setValue(ANIMATE_FLY, 10);    // fly frame 10: NOD_HEAD 20
    view->draw();
    EXPECT_DOUBLE_EQ(value(NOD_HEAD), 20);
    EXPECT_DOUBLE_EQ(value(ROLL_EYES), 120);   // walk only
    EXPECT_DOUBLE_EQ(value(WIGGLE_TOES), 180); // fly only
    EXPECT_DOUBLE_EQ(value(ANIMATE_FLY), 11);
}

// A take-off step that would take YPOS below 0 is dropped whole; YPOS is
// not cut to 0.
TEST_F(CreatureScriptsTest, TakeOffDropsAStepGoingBelowZero)
{
    ModelerApplication::instance()->setAnimating(true);
    setValue(ANIMATE_FLY, 76);
    setValue(YPOS, 0.05);
    view->draw();   // frame 76: -0.025
    EXPECT_NEAR(value(YPOS), 0.025, 1e-12);
    view->draw();   // frame 77: -0.05 would go below 0
    EXPECT_NEAR(value(YPOS), 0.025, 1e-12);
    view->draw();   // frame 78: -0.075, dropped too
    EXPECT_NEAR(value(YPOS), 0.025, 1e-12);
}

// One whole flight from rest (start-up pose, YPOS 0), one draw per frame,
// with every control recorded after each draw.
class FlightTest : public CreatureScriptsTest {
protected:
    void SetUp() override
    {
        CreatureScriptsTest::SetUp();
        ModelerApplication::instance()->setAnimating(true);
        ASSERT_EQ(value(ANIMATE_FLY), 0);
        ASSERT_EQ(value(YPOS), 0);
        for (int frame = 0; frame <= 188; ++frame) {
            ASSERT_EQ(value(ANIMATE_FLY), frame);
            view->draw();
            after.push_back(snapshot());
        }
    }
    // Value of a control after the draw of the given frame.
    double afterFrame(int frame, int control) const { return after[frame][control]; }

    std::vector<std::array<double, NUM_CONTROLS>> after;
};

TEST_F(FlightTest, HeightFollowsTakeOffHoverAndLanding)
{
    // Take-off: the descending steps of frames 76 to 84 are dropped at 0.
    for (int frame = 76; frame <= 85; ++frame)
        EXPECT_EQ(afterFrame(frame, YPOS), 0) << "frame " << frame;
    EXPECT_NEAR(afterFrame(86, YPOS), 0.2, 1e-12);
    EXPECT_NEAR(afterFrame(89, YPOS), 2.0, 1e-12);
    EXPECT_NEAR(afterFrame(99, YPOS), 0.875, 1e-12);
    EXPECT_NEAR(afterFrame(135, YPOS), 4.625, 1e-12);
    EXPECT_NEAR(afterFrame(172, YPOS), 4.2, 1e-12);   // after the hover
    EXPECT_NEAR(afterFrame(180, YPOS), 4.2 - 0.28 * 8, 1e-12);
    EXPECT_NEAR(afterFrame(187, YPOS), 0, 1e-12);
}

TEST_F(FlightTest, FrameAdvancesPastTheSliderMaximumThenWraps)
{
    EXPECT_EQ(afterFrame(0, ANIMATE_FLY), 1);
    EXPECT_EQ(afterFrame(186, ANIMATE_FLY), 187);
    EXPECT_EQ(afterFrame(187, ANIMATE_FLY), 188);
    EXPECT_EQ(afterFrame(188, ANIMATE_FLY), 0);
    // Frame 188 writes nothing but the wrap.
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        if (i != ANIMATE_FLY) {
            EXPECT_EQ(afterFrame(188, i), afterFrame(187, i)) << "control " << i;
        }
    }
}

TEST_F(FlightTest, HeadShakesAndEyesPopDuringTheHover)
{
    const double shake[] = {-20, -40, 0, 20, 40, 20, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(afterFrame(166 + i, SHAKE_HEAD), shake[i]) << "frame " << 166 + i;
    EXPECT_EQ(afterFrame(165, SHAKE_HEAD), 0);

    const double pop[] = {0.2, 0.4, 0.6, 0.8, 0.6, 0.4, 0.2, 0, 0.2, 0.4, 0.6, 0.8, 0.6, 0.4, 0.2};
    for (int i = 0; i < 15; ++i)
        EXPECT_NEAR(afterFrame(151 + i, POP_EYES), pop[i], 1e-12) << "frame " << 151 + i;
    EXPECT_EQ(afterFrame(150, POP_EYES), 0);
}

// Values at chosen frames of every step of the flight.
TEST_F(FlightTest, StepsWriteTheirValues)
{
    struct Check { int frame; int control; double value; };
    const Check checks[] = {
        {15, NOD_HEAD, 30}, {16, NOD_HEAD, 27}, {20, NOD_HEAD, 15}, {21, NOD_HEAD, 18},
        {26, NOD_HEAD, 27}, {31, NOD_HEAD, 18}, {35, NOD_HEAD, 30}, {36, NOD_HEAD, 30},
        {15, WIGGLE_TOES, 270}, {16, WIGGLE_TOES, 18}, {30, WIGGLE_TOES, 270},
        {36, TURN_WAIST, 2}, {36, WIGGLE_EARS, 1}, {45, TURN_WAIST, 20}, {45, WIGGLE_EARS, 10},
        {46, TURN_WAIST, 18}, {65, TURN_WAIST, -20}, {65, WIGGLE_EARS, -10},
        {66, TURN_WAIST, -18}, {75, TURN_WAIST, 0}, {75, WIGGLE_EARS, 0}, {76, TURN_WAIST, 0},
        {76, FLAP_LEFT_WING, 6}, {84, FLAP_RIGHT_WING, 54}, {85, FLAP_LEFT_WING, 60},
        {89, FLAP_RIGHT_WING, 12}, {90, FLAP_LEFT_WING, 0},
        {80, WIGGLE_TAIL, 20}, {81, WIGGLE_TAIL, 16}, {89, WIGGLE_TAIL, -16}, {90, WIGGLE_TAIL, -20},
        {99, WIGGLE_TAIL, 16}, {130, WIGGLE_TAIL, -20}, {131, WIGGLE_TAIL, -16}, {135, WIGGLE_TAIL, 0},
        {85, LOWER_LEFT_LEG, 90}, {86, LOWER_LEFT_LEG, 85.5}, {86, LOWER_RIGHT_LEG, 85.5},
        {95, LOWER_RIGHT_LEG, 45}, {105, LOWER_LEFT_LEG, 0}, {106, LOWER_LEFT_LEG, 0},
        {136, FLAP_LEFT_WING, 6}, {144, FLAP_RIGHT_WING, 54}, {145, FLAP_RIGHT_WING, 30}, {146, FLAP_LEFT_WING, 24},
        {136, NOD_HEAD, 26}, {150, NOD_HEAD, -30}, {136, ROLL_EYES, 12}, {150, ROLL_EYES, 180},
        {151, NOD_HEAD, -30},
        {173, NOD_HEAD, -28}, {187, NOD_HEAD, 0}, {173, ROLL_EYES, 168}, {187, ROLL_EYES, 0},
        {172, FLAP_LEFT_WING, -12}, {173, FLAP_LEFT_WING, -11}, {173, FLAP_RIGHT_WING, -11},
        {173, LOWER_LEFT_LEG, 6}, {173, LOWER_RIGHT_LEG, 6},
    };
    for (const Check& c : checks)
        EXPECT_NEAR(afterFrame(c.frame, c.control), c.value, 1e-12)
            << "frame " << c.frame << ", control " << c.control;
}

// The flight never resets what it leaves behind.
TEST_F(FlightTest, FullFlightLeavesItsLastPose)
{
    EXPECT_NEAR(value(POP_EYES), 0.2, 1e-12);
    EXPECT_EQ(value(WIGGLE_TOES), 270);
    EXPECT_EQ(value(FLAP_LEFT_WING), -1);
    EXPECT_EQ(value(FLAP_RIGHT_WING), -1);
    EXPECT_EQ(value(LOWER_LEFT_LEG), 90);
    EXPECT_EQ(value(LOWER_RIGHT_LEG), 90);
    EXPECT_EQ(value(ANIMATE_FLY), 0);
}

}  // namespace
