// The pose from the command line: --set NAME=VALUE for the controls and the
// camera options in degrees, as given and as checked (render/PoseCommand).
#pragma once

#include <string>
#include <utility>
#include <vector>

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
