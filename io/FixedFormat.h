// Fixed-point number text for the ray and position files: the same digits as
// printf's "%f" in the C locale (six fraction digits, a point, never an
// exponent), whatever locale the process runs under.
#pragma once

#include <cstddef>
#include <string>

// Writes the text of `value` into `out` (room for at least 352 bytes, the
// longest double in fixed notation) and returns its length; no terminator.
std::size_t formatFixed6(double value, char* out);

// Appends the text of `value` to `text`.
void appendFixed6(std::string& text, double value);
