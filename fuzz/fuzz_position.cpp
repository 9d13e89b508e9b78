// Fuzz target for the position-file reader: any byte string as a .pos file.
// Whatever it accepts must be usable as is: finite camera numbers, control
// indices below the count, finite values; and the file the writer makes of
// that state must read back to the same state.
#include "io/PositionFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

const unsigned kControlCount = 27;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_position: %s\n", what);
        std::abort();
    }
}

bool finiteCamera(const CameraPose& c)
{
    return std::isfinite(c.elevation) && std::isfinite(c.azimuth) && std::isfinite(c.dolly)
           && std::isfinite(c.twist) && std::isfinite(c.lookAt[0]) && std::isfinite(c.lookAt[1])
           && std::isfinite(c.lookAt[2]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    PositionData read;
    if (!readPosition(in, kControlCount, read))
        return 0;

    check(finiteCamera(read.camera), "a camera number is not finite");
    check(read.controls.size() <= size / 2, "more pairs than the text can hold");
    std::vector<double> values(kControlCount, 0.0);
    for (const auto& pair : read.controls) {
        check(pair.first < kControlCount, "a control index is out of range");
        check(std::isfinite(pair.second), "a control value is not finite");
        values[pair.first] = pair.second;
    }

    // What the writer makes of the state, read again, is the same state to
    // the writer's six decimals: formatting it once more gives the same text.
    const std::string text = formatPositionFile(read.camera, values);
    std::istringstream again(text);
    PositionData reread;
    check(readPosition(again, kControlCount, reread), "the writer's file cannot be read");
    check(reread.controls.size() == kControlCount, "the writer's file lost a control");
    std::vector<double> values2(kControlCount, 0.0);
    for (unsigned i = 0; i < kControlCount; ++i) {
        check(reread.controls[i].first == i, "the writer's controls are out of order");
        values2[i] = reread.controls[i].second;
    }
    check(formatPositionFile(reread.camera, values2) == text,
          "a saved file read back saves differently");
    return 0;
}
