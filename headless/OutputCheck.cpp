// Completeness checks of outputs. The renderer's saves are atomic, so an
// output name holds either nothing or a whole file from some run; these
// checks also catch a file cut short or damaged by anything else, and a
// picture of another size left by a run with other settings.
#include "headless/OutputCheck.h"

#include "app/Controls.h"
#include "io/Png.h"
#include "io/Bmp.h"
#include "io/PositionFile.h"
#include "mesh/GltfWriter.h"
#include "mesh/ObjWriter.h"
#include "raytrace/SceneReader.h"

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

// A ray scene: it reads back whole with the ray tracer's own reader.
bool isCompleteRay(const std::string& path)
{
    Scene scene;
    return readSceneFile(path, scene, nullptr);
}

// A mesh: glTF loads whole; an OBJ, its materials and its ground texture
// each end complete (the texture decodes, the text files end their last line).
bool isCompleteMesh(OutputKind kind, const std::string& path)
{
    if (kind == GLB_OUTPUT || kind == GLTF_OUTPUT)
        return gltfFileLoads(path, kind == GLB_OUTPUT);
    std::string obj, mtl;
    if (!readText(path, obj) || obj.empty() || obj.back() != '\n')
        return false;
    if (!readText(materialPathFor(path), mtl) || mtl.empty() || mtl.back() != '\n')
        return false;
    if (mtl.find("map_Kd ") == std::string::npos)
        return true;   // drawn untextured: no texture file
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    return readPng(texturePathFor(path).c_str(), w, h, rgb);
}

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
    case GLB_OUTPUT:
    case GLTF_OUTPUT:
    case OBJ_OUTPUT:
        return isCompleteMesh(kind, path);
    case NO_OUTPUT:
    case MP4_OUTPUT:   // a video is never resumed
    case WEBM_OUTPUT:
    case GIF_OUTPUT:
        break;
    }
    return false;
}

std::vector<bool> findCompleteOutputs(OutputKind kind, const std::vector<std::string>& paths, int width,
                                      int height)
{
    std::vector<bool> complete(paths.size(), false);
    for (std::size_t i = 0; i < paths.size(); ++i)
        complete[i] = isCompleteOutput(kind, paths[i], width, height);
    return complete;
}
