// 8-bit RGB PNG files through libpng, written under a temporary name and
// moved into place only when complete (like every save of the modeler).
#pragma once

#include <string>

// Writes `rgb` (width x height RGB triplets, rows tightly packed, bottom row
// first: the capture layout) as a PNG whose top row is the caller's last row.
// True when the whole file was written; otherwise `error` (if given) says why
// and any earlier file at `path` is untouched.
bool writePng(const char* path, int width, int height, const unsigned char* rgb,
              std::string* error = nullptr);

// As writePng, with `alpha` (one byte a pixel, same layout) as an RGBA PNG's alpha.
bool writePngWithAlpha(const char* path, int width, int height, const unsigned char* rgb,
                       const unsigned char* alpha, std::string* error = nullptr);
