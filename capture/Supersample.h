// Smooth pictures from a drawing made N times larger each way: every output
// pixel the mean of its N x N samples (a box filter), for colours and for
// the coverage alpha alike.
#pragma once

#include <vector>

// `pixels`: (width * factor) x (height * factor) pixels of `channels` bytes,
// rows tightly packed; returns width x height pixels in the same layout.
std::vector<unsigned char> averageBlocks(const std::vector<unsigned char>& pixels, int width, int height,
                                         int channels, int factor);
