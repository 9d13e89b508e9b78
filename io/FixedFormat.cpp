// Locale-independent "%f": std::to_chars is specified to give the C locale's
// printf digits, and it neither reads nor changes the global locale.
#include "io/FixedFormat.h"

#include <charconv>

std::size_t formatFixed6(double value, char* out)
{
    char* end = out + 352;
    std::to_chars_result result = std::to_chars(out, end, value, std::chars_format::fixed, 6);
    return static_cast<std::size_t>(result.ptr - out);
}

void appendFixed6(std::string& text, double value)
{
    char buffer[352];
    text.append(buffer, formatFixed6(value, buffer));
}
