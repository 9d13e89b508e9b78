// One draw of a range: the frame the scene is posed for, drawn and written
// as the plan's output kind (here or through the frame-writer thread), its
// contact sheet tile placed.
#pragma once

#include "ranges/RangePlan.h"

#include <functional>
#include <string>

class HeadlessScene;

// Draws the frame the scene's camera and controls are posed for and writes its outputs.
bool renderFrame(HeadlessScene& scene, const RangePlan& plan, int index, std::string* error);

// As renderFrame, for a range whose progress counts the frames on disk: a
// frame handed to the plan's writer is counted by the writer's callback once
// written; any other (written here, or a contact sheet's tile only) is
// counted by `finished` as soon as it is done.
bool renderCountedFrame(HeadlessScene& scene, const RangePlan& plan, int index, const std::function<void()>& finished,
                        std::string* error);
