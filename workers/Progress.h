// A range's progress on standard error: a bar with the time left on a
// terminal, plain lines (every tenth of the range or 30 s) in a log.
// Frames are counted from the drawing thread and the writer's thread both.
#pragma once

#include "cli/ProgressMeter.h"

#include <mutex>

class ProgressBar {
public:
    // Nothing is shown with `quiet` or for a single frame.
    ProgressBar(int total, bool quiet);

    void advance(int frames);

private:
    std::mutex mutex_;
    int total_;
    int done_ = 0;
    ProgressMeter meter_;
};
