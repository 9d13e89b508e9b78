// Uncompressed 24-bit Windows BMP files. In memory an image is width x height
// RGB triplets, rows tightly packed, bottom row first (what glReadPixels gives
// with GL_RGB and a pack alignment of 1). In the file pixels are B, G, R and
// every row is padded to a multiple of four bytes.
#pragma once

#include <cstdio>
#include <string>

// Reads a 24-bit BMP. Returns a malloc'ed buffer (release it with free())
// holding the image in the layout above, or null when the file cannot be
// opened or is not a regular file, a header is incomplete, the type is not
// "BM", the bit count is not 24, the pixels are compressed, they start
// inside the headers, a dimension is not positive, or the pixel data is
// larger than the file holds. `width` and `height` are set once the header
// has passed its checks.
unsigned char* readBmp(const char* path, int& width, int& height);
// The same from a file opened for reading, at its start.
unsigned char* readBmpFrom(std::FILE* file, int& width, int& height);

// Writes `rgb` (at least width x height x 3 bytes, layout above) as a 24-bit
// BMP, the caller's first row becoming the bottom row of the picture. The file
// is written under a temporary name and moved over `path` only when complete.
// Returns true when the whole file was written; otherwise `error`, when
// given, says why (the system's reason, e.g. "write failed: File too large").
bool writeBmp(const char* path, int width, int height, const unsigned char* rgb, std::string* error = nullptr);

// Bytes per row in the file: 3 x width rounded up to a multiple of 4.
inline long long bmpRowStride(long long width)
{
    return (width * 3 + 3) & ~3LL;
}
