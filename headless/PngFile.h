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
