// The camera and control values that a position file holds, taken from and
// applied to the running application. Shared by the modeler's File commands
// and the headless renderer, so both read and write the same state.
#pragma once

#include "io/PositionFile.h"

#include <vector>

class Camera;

// The camera's five stored parameters (not the derived eye).
CameraPose cameraPoseOf(const Camera& camera);

// Every control's current value, in index order.
std::vector<double> currentControlValues();

// Sets the camera parameters in file order (a negative elevation gets one
// turn added) and then each control value read, unchanged and unclamped.
// Nothing is redrawn.
void applyPosition(Camera& camera, const PositionData& position);
