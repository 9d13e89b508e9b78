// Reading a range's frames back from disk.
#include "render/FramesOnDisk.h"

#include "cli/ToolChecks.h"
#include "io/Bmp.h"
#include "io/InputFile.h"
#include "io/Png.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

std::uint32_t bigEndian32(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

std::uint32_t littleEndian32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The size a PNG's or BMP's header gives, without decoding the pixels.
bool headerSize(const std::string& path, int& width, int& height)
{
    std::FILE* file = openInputFile(path, nullptr, nullptr);
    if (file == nullptr)
        return false;
    unsigned char header[26];
    const bool whole = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    if (!whole)
        return false;
    std::uint32_t w = 0, h = 0;
    if (std::memcmp(header, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(header + 12, "IHDR", 4) == 0) {
        w = bigEndian32(header + 16);
        h = bigEndian32(header + 20);
    } else if (header[0] == 'B' && header[1] == 'M') {
        w = littleEndian32(header + 18);
        h = littleEndian32(header + 22);
    }
    if (w < 1 || h < 1 || w > std::uint32_t(kMaxImageSide) || h > std::uint32_t(kMaxImageSide))
        return false;
    width = int(w);
    height = int(h);
    return true;
}

}  // namespace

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
        if (!headerSize(path, w, h))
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
    rgb.assign(pixels, pixels + std::size_t(width) * std::size_t(height) * 3);
    std::free(pixels);
    return true;
}
