// "WIDTHxHEIGHT" parsing shared by modeler-render and modeler-raytrace, and
// the size a picture file's header gives.
#include "io/ImageSize.h"

#include "io/InputFile.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// A whole decimal number, digits only (no sign or space), nothing after it.
bool parseSide(const std::string& text, int& value)
{
    // std::from_chars itself takes a leading minus, so this test is what refuses "-5"; the cast
    // keeps isdigit defined for bytes above 127.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, value);
    // Parsing stops at the first non-digit, so "640a" leaves the pointer short of the end; a
    // number too big for int sets ec and also fails here, not as OUT_OF_RANGE.
    return result.ec == std::errc() && result.ptr == end;
}

std::uint32_t bigEndian32(const unsigned char* p)
{
    // Each byte is widened before its shift, since a top byte of 128 or more would overflow a
    // signed int.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

std::uint32_t littleEndian32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace

ImageSizeText parseImageSize(const std::string& text, int maxSide, int& width, int& height)
{
    // Splitting at the first x leaves "480x2" as the height of "640x480x2", which parseSide
    // refuses.
    const std::string::size_type x = text.find_first_of("xX");
    int w = 0, h = 0;
    if (x == std::string::npos || !parseSide(text.substr(0, x), w) || !parseSide(text.substr(x + 1), h))
        return ImageSizeText::NOT_WIDTH_X_HEIGHT;
    if (w < 1 || h < 1 || w > maxSide || h > maxSide)
        return ImageSizeText::OUT_OF_RANGE;
    width = w;
    height = h;
    return ImageSizeText::OK;
}

bool readPictureSize(const std::string& path, int maxSide, int& width, int& height)
{
    std::FILE* file = openInputFile(path, nullptr, nullptr);
    if (file == nullptr)
        return false;
    // Enough for both formats: the PNG height ends at byte 23, the BMP height at byte 25.
    unsigned char header[26];
    const bool whole = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    if (!whole)
        return false;
    // With neither signature matched these stay 0, and the range check below returns false.
    std::uint32_t w = 0, h = 0;
    if (std::memcmp(header, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(header + 12, "IHDR", 4) == 0) {
        w = bigEndian32(header + 16);
        h = bigEndian32(header + 20);
    } else if (header[0] == 'B' && header[1] == 'M') {
        w = littleEndian32(header + 18);
        h = littleEndian32(header + 22);
    }
    // A negative BMP height is refused here too: -480 reads as 4294966816 unsigned, above any
    // non-negative maxSide.
    if (w < 1 || h < 1 || w > std::uint32_t(maxSide) || h > std::uint32_t(maxSide))
        return false;
    width = int(w);
    height = int(h);
    return true;
}

