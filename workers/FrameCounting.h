// The expected contents of a range's frame files, counted from a fresh draw
// in a short-lived child process: the run's own process makes no GL context
// before its workers are forked.
#pragma once

#include "ranges/FrameContents.h"

#include <string>

class HeadlessScene;
struct RangePlan;

// Counts what one draw of the range's first frame writes. False, with
// `error` saying why, when it cannot.
bool countFrameContents(HeadlessScene& scene, const RangePlan& plan, FrameContents& contents, std::string* error);
