// The walk and fly scripts. They pose the creature by writing control values
// at the start of each draw. Expressions in the frame number n are 32-bit
// integer arithmetic (division truncates); those with a decimal constant or a
// fraction are double precision.
#include "creature/CreatureView.h"

#include "app/Controls.h"
#include "app/ModelerApplication.h"

#include <cmath>

namespace {

const double kOneThird = 1.0 / 3;
const double kTwoThirds = 2.0 / 3;

double get(int index)
{
    return ModelerApplication::instance()->controlValue(index);
}

void set(int index, double value)
{
    ModelerApplication::instance()->setControlValue(index, value);
}

// The frame number of a slider value, truncated toward zero. Sliders take any
// value through position files, so values beyond 100,000,000 in size (and
// infinities) count as that bound, which keeps the scripts' 32-bit integer
// arithmetic (at most 20 x n) from overflowing; NaN counts as frame 0.
int frameNumber(double value)
{
    const double kFrameLimit = 100000000;
    if (std::isnan(value))
        return 0;
    if (value > kFrameLimit)
        return int(kFrameLimit);
    if (value < -kFrameLimit)
        return -int(kFrameLimit);
    return int(value);
}

}  // namespace

// Applies the walk pose of the frame on the walk slider whenever it differs
// from the frame applied last. A fractional value never equals lastWalkFrame,
// so its truncated frame is re-applied at every draw.
void CreatureView::runWalkScript()
{
    const double w = get(ANIMATE_WALK);
    if (w == double(lastWalkFrame))
        return;
    const int n = frameNumber(w);
    lastWalkFrame = n;

    if (n <= 30) {                       // rise from the crouch (also any negative n)
        const bool first = n <= 14;
        set(YPOS, 0.06 * n);
        set(ZPOS, 0.03 * n - 1);
        set(LOWER_LEFT_LEG, 3 * (30 - n));
        set(LOWER_RIGHT_LEG, 3 * (30 - n));
        set(RAISE_LEFT_ARM, -(n / 3));
        set(MOVE_LEFT_UPPER_ARM, 30 - n);
        set(RAISE_RIGHT_ARM, 20 - n);
        set(MOVE_RIGHT_UPPER_ARM, 40 - 4 * n * kOneThird);
        set(NOD_HEAD, first ? -2 * n : 2 * n - 60);
        set(WIGGLE_EARS, first ? -2 * n : 2 * n - 60);
        set(ROLL_EYES, first ? 12 * n : 12 * (30 - n));
        set(FLAP_LEFT_WING, first ? 4 * n : 4 * (30 - n));
        set(FLAP_RIGHT_WING, first ? 4 * n : 4 * (30 - n));
    } else if (n <= 60) {                // the right leg keeps its value here
        set(LOWER_LEFT_LEG, n - 30);
        set(RAISE_LEFT_ARM, 20 - n);
        set(RAISE_RIGHT_ARM, n - 40);
        set(WIGGLE_EARS, n - 30);
        set(TURN_WAIST, (n - 30) / 2);
        set(WIGGLE_TAIL, (n - 30) * kTwoThirds);
    } else if (n <= 90) {
        set(LOWER_LEFT_LEG, 90 - n);
        set(LOWER_RIGHT_LEG, 60 - n);
        set(RAISE_LEFT_ARM, n - 100);
        set(RAISE_RIGHT_ARM, 80 - n);
        set(WIGGLE_EARS, 90 - n);
        set(TURN_WAIST, 75 - n);
        set(WIGGLE_TAIL, 20 - (n - 60) * kTwoThirds);
    } else if (n <= 120) {
        set(LOWER_LEFT_LEG, 90 - n);
        set(LOWER_RIGHT_LEG, 2 * n - 210);
        set(RAISE_LEFT_ARM, n - 100);
        set(RAISE_RIGHT_ARM, 80 - n);
        set(WIGGLE_EARS, n - 90);
        set(TURN_WAIST, n - 105);
        set(WIGGLE_TAIL, (n - 90) * kTwoThirds);
    } else {
        set(LOWER_LEFT_LEG, n - 150);
        set(LOWER_RIGHT_LEG, 150 - n);
        set(RAISE_LEFT_ARM, 140 - n);
        set(RAISE_RIGHT_ARM, n - 160);
        set(WIGGLE_EARS, 150 - n);
        set(TURN_WAIST, 15 - (n - 120) / 2);
        set(WIGGLE_TAIL, 20 - (n - 120) * kTwoThirds);
    }
}

// While animating, applies the current flight frame and advances the Fly
// slider by one, wrapping to 0 after frame 188. Steps 6 to 8 read YPOS,
// SHAKE_HEAD and the wing and leg values as they stand, including writes made
// earlier in the same draw.
void CreatureView::runFlyScript()
{
    if (!ModelerApplication::instance()->isAnimating())
        return;
    const int n = frameNumber(get(ANIMATE_FLY));

    // Head nod.
    if (n <= 15)
        set(NOD_HEAD, 2 * n);
    else if (n <= 20)
        set(NOD_HEAD, 75 - 3 * n);
    else if (n <= 25)
        set(NOD_HEAD, 3 * n - 45);
    else if (n <= 30)
        set(NOD_HEAD, 105 - 3 * n);
    else if (n <= 35)
        set(NOD_HEAD, 3 * n - 75);

    // Toes.
    if (n <= 15)
        set(WIGGLE_TOES, 18 * n);
    else if (n <= 30)
        set(WIGGLE_TOES, 18 * n - 270);

    // Waist and ears.
    if (n >= 36 && n <= 45) {
        set(TURN_WAIST, 2 * n - 70);
        set(WIGGLE_EARS, n - 35);
    } else if (n >= 46 && n <= 65) {
        set(TURN_WAIST, 110 - 2 * n);
        set(WIGGLE_EARS, 55 - n);
    } else if (n >= 66 && n <= 75) {
        set(TURN_WAIST, 2 * n - 150);
        set(WIGGLE_EARS, n - 75);
    }

    // Take-off.
    if (n >= 76 && n <= 135) {
        const int r = (n - 75) % 15;
        const int flap = r <= 9 ? 6 * r : 180 - 12 * r;
        set(FLAP_LEFT_WING, flap);
        set(FLAP_RIGHT_WING, flap);

        double dy = r <= 9 ? -0.025 * r : 0.2 * (r - 10);
        if (get(YPOS) + dy < 0)
            dy = 0;                      // the step is dropped, YPOS is not clamped
        set(YPOS, get(YPOS) + dy);

        int tail;
        if (n <= 80) {
            tail = 4 * (n - 75);
        } else if (n <= 130) {
            const int r2 = (n - 80) % 20;
            tail = r2 <= 9 ? 4 * (5 - r2) : 4 * r2 - 60;
        } else {
            tail = 4 * n - 540;
        }
        set(WIGGLE_TAIL, tail);

        if (n >= 86 && n <= 105) {
            const double g = 90 - (9 * n - 765) * 0.5;
            set(LOWER_LEFT_LEG, g);
            set(LOWER_RIGHT_LEG, g);
        }
    }

    // Hover.
    if (n >= 136 && n <= 172) {
        const int r3 = (n - 135) % 20;
        const int flap = r3 <= 9 ? 6 * r3 : 6 * (15 - r3);
        set(FLAP_LEFT_WING, flap);
        set(FLAP_RIGHT_WING, flap);

        const int r4 = (n - 75) % 20;
        set(YPOS, get(YPOS) + 0.025 * (r4 <= 9 ? -r4 : r4 - 10));

        if (n <= 150) {
            set(NOD_HEAD, 570 - 4 * n);
            set(ROLL_EYES, 12 * (n - 135));
        }
        if (n >= 151 && n <= 165) {
            const int k = n - 150;
            const int m = k % 8;
            set(POP_EYES, m <= 3 ? 0.2 * m : 0.8 - 0.2 * (k % 4));
        }
        if (n >= 166) {
            if (n >= 168 && n <= 170)
                set(SHAKE_HEAD, 20 * n - 3360);
            else
                set(SHAKE_HEAD, get(SHAKE_HEAD) - 20);
        }
    }

    // Landing.
    if (n >= 173 && n <= 187) {
        set(YPOS, 4.2 - 0.28 * (n - 172));
        set(NOD_HEAD, 2 * n - 374);
        set(ROLL_EYES, 12 * (187 - n));
        if (n <= 183) {
            set(FLAP_LEFT_WING, get(FLAP_LEFT_WING) + 1);
            set(FLAP_RIGHT_WING, get(FLAP_LEFT_WING));
        }
        set(LOWER_LEFT_LEG, get(LOWER_LEFT_LEG) + 6);
        set(LOWER_RIGHT_LEG, get(LOWER_LEFT_LEG));
    }

    set(ANIMATE_FLY, n <= 187 ? n + 1 : 0);
}
