// One draw of a range: the frame the scene is posed for, drawn and written
// as the plan's output kind (here or through the frame-writer thread), its
// contact sheet tile placed.
#pragma once

#include "ranges/RangePlan.h"

#include <string>

class HeadlessScene;

// Draws the frame the scene's camera and controls are posed for and writes its outputs.
bool renderFrame(HeadlessScene& scene, const RangePlan& plan, int index, std::string* error);
