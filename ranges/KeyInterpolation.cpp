// Keyframe blends. The smooth blend is a cubic Hermite curve whose slopes at
// the keys follow Fritsch and Carlson's monotone rule (a weighted harmonic
// mean of the neighbouring secants, zero at a peak, a flat stretch or an end
// key), so a value never leaves the range its two keys span.
#include "ranges/KeyInterpolation.h"

#include "base/DrawChoices.h"

#include <algorithm>
#include <cmath>

namespace {

// The stretch holding `frame`: the last key at or before it.
std::size_t keyBefore(const KeyTimes& keys, int frame)
{
    const auto after = std::upper_bound(keys.frames.begin(), keys.frames.end(), frame);
    return std::size_t(after - keys.frames.begin()) - 1;
}

// The curve's slope (value per frame) at key k: zero at the first and last
// key (so the motion eases into and out of the holds around the keys) and
// where the neighbouring secants disagree in sign or one is flat.
double monotoneSlope(const std::vector<int>& frames, const std::vector<double>& y, std::size_t k)
{
    if (k == 0 || k + 1 >= y.size())
        return 0;
    const double h0 = frames[k] - frames[k - 1], h1 = frames[k + 1] - frames[k];
    const double d0 = (y[k] - y[k - 1]) / h0, d1 = (y[k + 1] - y[k]) / h1;
    if (d0 == 0 || d1 == 0 || (d0 > 0) != (d1 > 0))
        return 0;
    // Brodlie's weights keep slope / secant at most 3 on both sides, the
    // condition for a monotone cubic on each stretch.
    return 3 * (h0 + h1) / ((2 * h1 + h0) / d0 + (h1 + 2 * h0) / d1);
}

// `y` holds the keys' values in a form where neighbours may be blended
// directly (angles already unwrapped); k is the stretch, frame inside it.
double blend(const KeyTimes& keys, const std::vector<double>& y, std::size_t k, int frame)
{
    const double y0 = y[k], y1 = y[k + 1];
    const double h = keys.frames[k + 1] - keys.frames[k];
    const double t = (frame - keys.frames[k]) / h;
    const double low = std::min(y0, y1), high = std::max(y0, y1);
    if (keys.modes[k] == STEP_KEY || y0 == y1)   // a flat stretch holds exactly too
        return y0;
    if (keys.modes[k] == LINEAR_KEY)   // exact at both ends, an exact average halfway
        return std::clamp(y0 * (1 - t) + y1 * t, low, high);
    const double m0 = monotoneSlope(keys.frames, y, k) * h, m1 = monotoneSlope(keys.frames, y, k + 1) * h;
    const double s = 1 - t;
    const double value = (1 + 2 * t) * s * s * y0 + t * s * s * m0 + t * t * (3 - 2 * t) * y1 - t * t * s * m1;
    if (!std::isfinite(value))   // slopes overflowed between keys of vast values
        return std::clamp(y0 * (1 - t) + y1 * t, low, high);
    // Rounding alone could carry the value a hair past a key.
    return std::clamp(value, low, high);
}

}  // namespace

double interpolateValue(const KeyTimes& keys, const std::vector<double>& values, int frame)
{
    if (frame <= keys.frames.front())
        return values.front();
    if (frame >= keys.frames.back())
        return values.back();
    const std::size_t k = keyBefore(keys, frame);
    if (keys.frames[k] == frame)
        return values[k];
    return blend(keys, values, k, frame);
}

double interpolateAngle(const KeyTimes& keys, const std::vector<double>& anglesRad, int frame)
{
    if (frame <= keys.frames.front())
        return anglesRad.front();
    if (frame >= keys.frames.back())
        return anglesRad.back();
    const std::size_t k = keyBefore(keys, frame);
    if (keys.frames[k] == frame)
        return anglesRad[k];
    // The keys a smooth stretch reads (k - 1 to k + 2), unwrapped around key
    // k: each step to the next key the shorter way, within half a turn.
    // Cut out as a window of their own, so the work does not grow with the
    // number of keys; the window's ends are the real ends where it is cut short.
    const std::size_t first = k == 0 ? 0 : k - 1;
    const std::size_t last = std::min(k + 2, anglesRad.size() - 1);
    KeyTimes window;
    std::vector<double> unwrapped(last - first + 1);
    for (std::size_t j = first; j <= last; ++j) {
        window.frames.push_back(keys.frames[j]);
        window.modes.push_back(keys.modes[j]);
    }
    const std::size_t at = k - first;
    unwrapped[at] = anglesRad[k];
    for (std::size_t j = at + 1; j < unwrapped.size(); ++j)
        unwrapped[j] = unwrapped[j - 1] + std::remainder(anglesRad[first + j] - anglesRad[first + j - 1], kTwoPiF);
    for (std::size_t j = at; j > 0; --j)
        unwrapped[j - 1] = unwrapped[j] - std::remainder(anglesRad[first + j] - anglesRad[first + j - 1], kTwoPiF);
    return blend(window, unwrapped, at, frame);
}
