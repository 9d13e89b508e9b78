// What one draw of a range's first frame writes, counted in this process's
// GL context and given as text lines ("ray N", "obj WORD N", "mtl WORD N",
// then "end"), so that a child process can hand it back through a pipe.
#pragma once

#include <string>

class HeadlessScene;
struct RangePlan;

// The counts as text, or "error WHY" when the draw could not be made.
std::string frameContentsText(HeadlessScene& scene, const RangePlan& plan);
