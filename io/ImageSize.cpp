// "WIDTHxHEIGHT" parsing shared by modeler-render and modeler-raytrace.
#include "io/ImageSize.h"

#include <cctype>
#include <charconv>

namespace {

// A whole decimal number, digits only (no sign or space), nothing after it.
bool parseSide(const std::string& text, int& value)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

ImageSizeText parseImageSize(const std::string& text, int maxSide, int& width, int& height)
{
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
