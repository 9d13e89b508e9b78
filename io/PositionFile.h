// Position files (".pos"): the camera's five parameters and every control
// value as plain text.
//   line 1:  elevation azimuth dolly twist lookAt.x lookAt.y lookAt.z   ("%f")
//   then:    one "index value" line per control, index order            ("%d %f")
// The reader is looser than the writer: numbers are whitespace-separated
// tokens read by stream extraction, so line structure does not matter.
#pragma once

#include <istream>
#include <string>
#include <utility>
#include <vector>

struct CameraPose {
    float elevation = 0, azimuth = 0, dolly = 0, twist = 0;  // radians, dolly in units
    float lookAt[3] = {0, 0, 0};
};

struct PositionData {
    CameraPose camera;
    std::vector<std::pair<unsigned, float>> controls;  // in file order, repeats kept
};

// The exact text the writer produces.
std::string formatPositionFile(const CameraPose& camera, const std::vector<double>& values);

// Writes the file through a temporary name; true when it was written whole.
// On failure `error` (if given) says why and any existing file is untouched.
bool writePositionFile(const char* path, const CameraPose& camera,
                       const std::vector<double>& values, std::string* error = nullptr);

// Reads the seven camera numbers, then index/value pairs until an extraction
// fails or an index is not below `controlCount`. Returns false, with `out`
// unspecified, when the camera numbers cannot all be read.
bool readPosition(std::istream& in, unsigned controlCount, PositionData& out);
