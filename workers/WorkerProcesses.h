// A range spread over forked worker processes: each makes its own GL
// context and draws its share (every jobs-th worked draw), reporting each
// finished frame down a pipe, or handing a video's frames to this process,
// which encodes them in order.
#pragma once

#include "ranges/RangePlan.h"

#include <string>

class HeadlessScene;

// As renderRange, for plan.jobs > 1.
bool renderInWorkers(HeadlessScene& scene, const RangePlan& plan, std::string* error);
