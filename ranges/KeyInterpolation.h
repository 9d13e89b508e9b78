// Values between keyframes: a step holds, linear blends, smooth is a monotone
// cubic (no overshoot); angles take the shorter way round. Plain maths, no scene.
#pragma once

#include <vector>

enum KeyMode { STEP_KEY, LINEAR_KEY, SMOOTH_KEY };

// When the keys are, and how each one blends into the next. `frames` is
// strictly increasing; modes[k] rules the stretch from key k to key k + 1.
struct KeyTimes {
    std::vector<int> frames;
    std::vector<KeyMode> modes;
};

// One channel (a control or a camera number) at `frame`; values[k] is its
// value at key k. Before the first key and after the last the value holds,
// and at a key frame it is that key's value exactly.
double interpolateValue(const KeyTimes& keys, const std::vector<double>& values, int frame);

// The same for an angle in radians: each stretch turns the shorter way
// (at most half a turn). Between keys k and k + 1 the result is counted
// from key k's own value, so it may leave [0, 2 pi) by less than half a turn.
double interpolateAngle(const KeyTimes& keys, const std::vector<double>& anglesRad, int frame);
