// Reading a range's frames back from disk.
#include "render/FramesOnDisk.h"

#include "cli/ToolChecks.h"
#include "io/Bmp.h"
#include "io/ImageSize.h"
#include "io/Png.h"

#include <cstdlib>
#include <map>

// Settles the one size a set of frames should share, and separately loads a single frame's pixels
// as RGB bytes. The size comes from a vote over picture headers, so no pixels are decoded for it.
void expectedFrameSize(const RenderOptions& options, const std::vector<std::string>& paths, int& width, int& height,
                       std::string& said)
{
    if (options.hasSize) {
        width = options.width;
        height = options.height;
        said = "given by --size";
        return;
    }
    std::map<std::pair<int, int>, int> counts;
    std::vector<std::pair<int, int>> order;   // sizes as first seen
    for (const std::string& path : paths) {
        int w = 0, h = 0;
        // A file whose size can't be read casts no vote; if none can be read, the result stays 0
        // by 0.
        if (!readPictureSize(path, kMaxImageSide, w, h))
            continue;
        if (counts[{w, h}]++ == 0)
            order.push_back({w, h});
    }
    width = height = 0;
    int best = 0;
    for (const auto& size : order)
        if (counts[size] > best) {
            best = counts[size];
            width = size.first;
            height = size.second;
        }
    said = "like the other frames";
}

bool readFrameFile(OutputKind kind, const std::string& path, int& width, int& height, std::vector<unsigned char>& rgb,
                   std::string* error)
{
    if (kind == PNG_OUTPUT)
        return readPng(path.c_str(), width, height, rgb, error);
    unsigned char* pixels = readBmp(path.c_str(), width, height);
    if (pixels == nullptr)
        return fail(error, "not a whole 24-bit BMP file, or missing");
    // Widening to size_t before multiplying keeps a large picture's byte count from overflowing
    // int.
    rgb.assign(pixels, pixels + std::size_t(width) * std::size_t(height) * 3);
    std::free(pixels);
    return true;
}
