// Reads the current GL context's back buffer into an RGB image, bottom row
// first with rows tightly packed: the layout writeBmp takes.
#pragma once

#include <vector>

std::vector<unsigned char> readBackBuffer(int width, int height);
