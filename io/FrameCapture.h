// Read-backs from the current GL context into RGB images, bottom row first
// with rows tightly packed: the layout writeBmp takes.
#pragma once

#include <vector>

// The back buffer.
std::vector<unsigned char> readBackBuffer(int width, int height);

// Level 0 of the bound 2-D texture (for the ground: after GLU resized it to
// powers of two), GL's first row (t = 0) first. False, leaving the outputs
// alone, when the texture has no image.
bool readBoundTexture(int& width, int& height, std::vector<unsigned char>& rgb);
