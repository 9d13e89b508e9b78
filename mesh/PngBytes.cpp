// PNG encoding into memory through libpng's simplified writer.
#include "mesh/PngBytes.h"

#include <png.h>

namespace {

// The last picture encoded and its PNG; written only by encodePng.
struct LastEncoded {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    std::vector<unsigned char> png;
};
LastEncoded lastEncoded;

}  // namespace

std::vector<unsigned char> encodePng(int width, int height, const std::vector<unsigned char>& rgb)
{
    std::vector<unsigned char> bytes;
    if (width <= 0 || height <= 0 || rgb.size() != std::size_t(width) * std::size_t(height) * 3)
        return bytes;
    if (width == lastEncoded.width && height == lastEncoded.height && rgb == lastEncoded.rgb)
        return lastEncoded.png;
    png_image image = {};   // libpng's simplified API: no setjmp needed
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, rgb.data(), width * 3, nullptr))
        return bytes;
    bytes.resize(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), width * 3, nullptr)) {
        bytes.clear();
        return bytes;
    }
    bytes.resize(size);
    lastEncoded.width = width;
    lastEncoded.height = height;
    lastEncoded.rgb = rgb;
    lastEncoded.png = bytes;
    return bytes;
}
