// Fuzz target for keys files and the blends between keys: any byte string as
// a keys file. Whatever the parser accepts has frames in range and strictly
// increasing; taking each key's path as a number (a float, as position files
// hold), every blend is finite, passes through the keys and stays between
// the two keys around it, and every angle stays within half a turn of them.
#include "ranges/KeyFile.h"
#include "ranges/KeyInterpolation.h"
#include "view/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_keys: %s\n", what);
        std::abort();
    }
}

// The path as a finite float, or 0.
double valueOf(const std::string& path)
{
    const float value = std::strtof(path.c_str(), nullptr);
    return std::isfinite(value) ? double(value) : 0.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<KeyLine> keys;
    std::string error;
    if (!parseKeys(in, "fuzz.keys", "", keys, &error)) {
        check(!error.empty(), "a rejected file without a message");
        return 0;
    }
    check(!keys.empty(), "accepted without a key");
    KeyTimes times;
    std::vector<double> values;
    for (const KeyLine& key : keys) {
        check(key.frame >= 0 && key.frame <= kMaxKeyFrame, "a frame out of range");
        check(times.frames.empty() || key.frame > times.frames.back(), "frames not increasing");
        times.frames.push_back(key.frame);
        times.modes.push_back(key.mode);
        values.push_back(valueOf(key.path));
    }

    // Every frame up to a limit, so a vast frame number costs no time.
    const int last = std::min(times.frames.back() + 2, times.frames.front() + 4000);
    for (int frame = times.frames.front() - 1; frame <= last; ++frame) {
        const double y = interpolateValue(times, values, frame);
        const double angle = interpolateAngle(times, values, frame);
        check(std::isfinite(y) && std::isfinite(angle), "a blend is not finite");
        const auto after = std::upper_bound(times.frames.begin(), times.frames.end(), frame);
        const std::size_t k = after == times.frames.begin() ? 0 : std::size_t(after - times.frames.begin()) - 1;
        const std::size_t next = std::min(k + 1, values.size() - 1);
        if (frame == times.frames[k])
            check(y == values[k] && angle == values[k], "a key frame is not the key's value");
        check(y >= std::min(values[k], values[next]) && y <= std::max(values[k], values[next]),
              "a blend leaves its keys' range");
        // The angle is counted from key k and moves at most half a turn.
        if (frame >= times.frames.front())
            check(std::fabs(angle - values[k]) <= kPiF * (1 + 1e-9) + 1e-12 * std::fabs(values[k]),
                  "an angle goes the long way");
    }
    return 0;
}
