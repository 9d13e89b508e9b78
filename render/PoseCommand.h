// Poses from the command line, checked against the control table and
// applied over --pos as a position file's numbers are (unchanged, the camera
// setters in the file's order).
#pragma once

#include "ranges/PoseOptions.h"

#include <string>

class Camera;

// Checks every --set and camera option; false with a one-line message
// naming the option, the control and its range for the first bad one.
// The Fly slider may be set only for a flight (`flight`): it is where the
// flight starts playing.
bool checkPoseOptions(PoseOptions& pose, bool flight, std::string* error);

// The camera numbers given, through the camera's setters in position-file
// order (a negative elevation gets one turn added), then the control values.
void applyPoseOptions(const PoseOptions& pose, Camera& camera);
