// A picture encoded as PNG in memory, for files that carry their texture
// inside them (glTF) or beside them (OBJ).
#pragma once

#include <vector>

// `rgb`: width x height RGB triplets, top row first. Empty on failure.
// The last picture and its PNG are kept: every frame of a range carries the
// same ground texture, and compressing it is most of a frame's export time.
std::vector<unsigned char> encodePng(int width, int height, const std::vector<unsigned char>& rgb);
