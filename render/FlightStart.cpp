// The Fly slider's frame as the flight reads it: truncated towards zero.
#include "render/FlightStart.h"

#include "app/Controls.h"
#include "cli/ToolChecks.h"
#include "ranges/RenderOptions.h"

#include <cmath>
#include <cstdio>

// Sources are read from weakest to strongest, each overwriting the value and `from` together, so
// the message names the source that won. A null `position` means no position file.
double flySliderValue(const PositionData* position, const PoseOptions& pose, std::string* from)
{
    double value = 0;
    *from = "at start-up";
    if (position != nullptr)
        for (const auto& control : position->controls)
            if (control.first == unsigned(ANIMATE_FLY)) {
                // The loop does not stop here, so the last entry for this control counts if there
                // are several.
                value = double(control.second);
                *from = "from --pos";
            }
    for (const auto& set : pose.controls)
        if (set.first == ANIMATE_FLY) {
            value = set.second;
            *from = "from --set";
        }
    return value;
}

bool checkFlightStart(double sliderValue, const std::string& from, int first, int* start, std::string* error)
{
    const int last = kFlightFrames - 1;
    const std::string ends = " and ends at frame " + std::to_string(last);
    // The open bounds match the truncation below: -0.5 becomes frame 0 and last + 0.9 becomes the
    // last frame, while -1 is refused. Negating the test refuses NaN too, and the conversion to
    // int stays in range.
    if (!(sliderValue > -1 && sliderValue < kFlightFrames)) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", sliderValue);
        return fail(error, std::string("--fly: the Fly slider stands at ") + text + " (" + from
                           + "), outside the flight, which runs from frame 0 to " + std::to_string(last));
    }
    *start = int(std::trunc(sliderValue));
    // A slider at 2.7 starts at frame 2, so --fly 2 passes and --fly 1 is refused. `start` is
    // already written when this fails.
    if (first < *start)
        return fail(error, "--fly: " + std::to_string(first) + " comes before the flight's start: it plays from the "
                           "Fly slider's frame, " + std::to_string(*start) + " (" + from + "),"
                           + ends + " (give --fly " + std::to_string(*start) + " to "
                           + std::to_string(last) + ")");
    return true;
}
