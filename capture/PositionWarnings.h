// Values of a position file outside their control's range. The file still
// opens as the modeler opens it (values unchanged, unclamped); the tool only
// says so, one line per value.
#pragma once

#include "io/PositionFile.h"

#include <string>
#include <vector>

// One line per control value of `position` outside the control's slider
// range, naming the control, the value and the range; values the open's
// walk frame writes over (`walkWrote`, by control) are left out.
std::vector<std::string> outOfRangeWarnings(const PositionData& position, const std::vector<bool>& walkWrote);
