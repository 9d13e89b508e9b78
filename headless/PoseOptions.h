// Poses from the command line: --set NAME=VALUE for the controls and the
// camera options in degrees, checked against the control table and applied
// over --pos as a position file's numbers are (unchanged, camera setters in
// the file's order).
#pragma once

#include <string>
#include <utility>
#include <vector>

class Camera;

struct PoseOptions {
    // As given on the command line, one entry per use of the option.
    std::vector<std::string> sets;           // --set NAME=VALUE
    std::vector<std::string> elevationDeg, azimuthDeg, twistDeg, dolly, lookAt;   // --look-at X,Y,Z

    // Derived by checkPoseOptions.
    std::vector<std::pair<int, double>> controls;   // control index and value, in the order given
    bool hasElevation = false, hasAzimuth = false, hasDolly = false, hasTwist = false, hasLookAt = false;
    float elevationRad = 0, azimuthRad = 0, dollyUnits = 0, twistRad = 0;
    float lookAtPoint[3] = {0, 0, 0};
};

// Checks every --set and camera option; false with a one-line message
// naming the option, the control and its range for the first bad one.
bool checkPoseOptions(PoseOptions& pose, std::string* error);

// The camera numbers given, through the camera's setters in position-file
// order (a negative elevation gets one turn added), then the control values.
void applyPoseOptions(const PoseOptions& pose, Camera& camera);
