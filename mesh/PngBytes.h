// A picture encoded as PNG in memory, for files that carry their texture
// inside them (glTF) or beside them (OBJ).
#pragma once

#include <vector>

// `rgb`: width x height RGB triplets, top row first. Empty on failure.
std::vector<unsigned char> encodePng(int width, int height, const std::vector<unsigned char>& rgb);
