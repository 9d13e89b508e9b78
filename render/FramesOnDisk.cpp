// Reading a range's frames back from disk.
#include "render/FramesOnDisk.h"

#include "cli/ToolChecks.h"
#include "io/Bmp.h"
#include "io/Png.h"

#include <cstdlib>

bool readFrameFile(OutputKind kind, const std::string& path, int& width, int& height, std::vector<unsigned char>& rgb,
                   std::string* error)
{
    // Every kind other than PNG_OUTPUT is read as BMP.
    if (kind == PNG_OUTPUT)
        return readPng(path.c_str(), width, height, rgb, error);
    unsigned char* pixels = readBmp(path.c_str(), width, height);
    if (pixels == nullptr)
        return fail(error, "not a whole 24-bit BMP file, or missing");
    // The pixels are copied as packed rows, three bytes each, and the buffer is then freed here.
    // Widening before multiplying keeps the size from overflowing int.
    rgb.assign(pixels, pixels + std::size_t(width) * std::size_t(height) * 3);
    std::free(pixels);
    return true;
}
