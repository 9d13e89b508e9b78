// Completeness checks of outputs. The renderer's saves are atomic, so an
// output name holds either nothing or a whole file from some run; these
// checks also catch a file cut short or damaged by anything else, and a
// picture of another size left by a run with other settings.
#include "headless/OutputCheck.h"

#include "app/Controls.h"
#include "headless/PngRead.h"
#include "io/Bmp.h"
#include "io/PositionFile.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

bool readText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return !in.bad();
}

}  // namespace

bool isCompleteBmp(const std::string& path, int width, int height)
{
    int w = 0, h = 0;
    unsigned char* rgb = readBmp(path.c_str(), w, h);   // null when short of its pixel data
    std::free(rgb);
    return rgb != nullptr && w == width && h == height;
}

bool isCompletePng(const std::string& path, int width, int height)
{
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    return readPng(path.c_str(), w, h, rgb) && w == width && h == height;
}

// A ray scene: the writer's first line, then records in balanced brackets,
// each ending a line; a file cut anywhere inside a record fails.
bool isCompleteRay(const std::string& path)
{
    std::string text;
    const std::string header = "Qel-raytracer 1.0\n";
    if (!readText(path, text) || text.compare(0, header.size(), header) != 0 || text.back() != '\n')
        return false;
    int depth = 0;
    for (char c : text) {
        if (c == '(' || c == '{')
            ++depth;
        else if (c == ')' || c == '}')
            --depth;
        if (depth < 0)
            return false;
    }
    return depth == 0;
}

// A position file: the camera, then every control in index order, and the
// writer's final newline.
bool isCompletePos(const std::string& path)
{
    std::string text;
    if (!readText(path, text) || text.empty() || text.back() != '\n')
        return false;
    std::istringstream in(text);
    PositionData position;
    if (!readPosition(in, unsigned(NUM_CONTROLS), position) || position.controls.size() != std::size_t(NUM_CONTROLS))
        return false;
    for (std::size_t i = 0; i < position.controls.size(); ++i)
        if (position.controls[i].first != unsigned(i))
            return false;
    return true;
}

bool isCompleteOutput(OutputKind kind, const std::string& path, int width, int height)
{
    switch (kind) {
    case BMP_OUTPUT:
        return isCompleteBmp(path, width, height);
    case PNG_OUTPUT:
        return isCompletePng(path, width, height);
    case RAY_OUTPUT:
        return isCompleteRay(path);
    case POS_OUTPUT:
        return isCompletePos(path);
    case NO_OUTPUT:
        break;
    }
    return false;
}
