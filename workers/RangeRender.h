// Rendering a range: the flight (one draw per frame with animation on,
// exactly as the modeler's timer drives it) or a posed range (keyframes, a
// turntable), in this process or spread over forked worker processes that
// each draw from start states computed beforehand or on their own.
#pragma once

#include "ranges/RangePlan.h"

#include <string>

class HeadlessScene;

// For the flight the scene must hold the range's start state (animation on,
// the Fly slider at `first`); a posed range sets every draw's state itself.
// A video kind needs `video`; with workers they draw and this process
// encodes, taking their frames in order.
// The scene has no GL context yet. False on failure; `error` then says why,
// or is empty when a worker has already said it.
bool renderRange(HeadlessScene& scene, const RangePlan& plan, std::string* error);
