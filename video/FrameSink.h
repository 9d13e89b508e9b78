// Where a range's frames go when they make one file rather than one file
// each: a video encoder, or a pipe to the process that encodes. Frames
// arrive in order, all of one size, in the capture layout (RGB triplets,
// rows tightly packed, bottom row first).
#pragma once

#include <string>

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // False, with `error` saying why, when the frame cannot be taken; the
    // sink takes no more after that.
    virtual bool addFrame(const unsigned char* rgb, std::string* error) = 0;
};
