// Reading 8-bit RGB PNG files back (frames of an earlier run, for contact
// sheets and for checking that an output is whole) through libpng.
#pragma once

#include <string>
#include <vector>

// Decodes the whole file into `rgb` in the capture layout (rows tightly
// packed, bottom row first), the layout writePng takes. False, with `error`
// saying why, when the file cannot be opened, is not a PNG, is cut short or
// corrupt (a bad checksum or compressed stream), or is not 8-bit RGB.
bool readPng(const char* path, int& width, int& height, std::vector<unsigned char>& rgb,
             std::string* error = nullptr);
