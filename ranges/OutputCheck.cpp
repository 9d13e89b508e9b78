// Completeness checks of outputs. The renderer's saves are atomic, so an
// output name holds either nothing or a whole file from some run; these
// checks also catch a file cut short or damaged by anything else, and a
// picture of another size left by a run with other settings.
#include "ranges/OutputCheck.h"

#include "io/Png.h"
#include "io/Bmp.h"
#include "io/InputFile.h"
#include "io/PositionFile.h"
#include "mesh/GltfWriter.h"
#include "mesh/ObjWriter.h"
#include "rayscene/SceneReader.h"

#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

namespace {

// A frame's text file (an OBJ, its materials, a ray scene), whole; the cap
// is a scene's, above any frame this tool writes.
bool readText(const std::string& path, std::string& text)
{
    return readInputFile(path, kSceneFileCap, "a frame", text, nullptr);
}

// The words after `prefix` on the lines of `text` that start with it.
std::set<std::string> namesAfter(const std::string& text, const std::string& prefix)
{
    std::set<std::string> names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            names.insert(line.substr(prefix.size()));
    return names;
}

// Whether every material an OBJ uses ("usemtl NAME") its materials define ("newmtl NAME").
bool materialsDefined(const std::string& obj, const std::string& mtl)
{
    const std::set<std::string> defined = namesAfter(mtl, "newmtl ");
    for (const std::string& name : namesAfter(obj, "usemtl "))
        if (defined.count(name) == 0)
            return false;
    return true;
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

// A ray scene: it reads back whole with the ray tracer's own reader and
// holds a record (each starts "transform(") for every primitive a frame draws.
bool isCompleteRay(const std::string& path, const FrameContents& contents)
{
    std::string text;
    Scene scene;
    if (!readText(path, text) || !readSceneText(text.data(), text.size(), path, scene, nullptr))
        return false;
    const LineCounts lines = countLinesByFirstWord(text);
    const auto records = lines.find("transform(");
    return records != lines.end() && records->second == contents.rayRecords;
}

// A mesh: glTF loads whole. An OBJ and its materials end their last lines
// and hold the lines of each kind (objects, vertices, faces, materials, ...)
// a frame's export writes, every material the OBJ uses is defined, and the
// ground texture, when the materials name it, decodes.
bool isCompleteMesh(OutputKind kind, const std::string& path, const FrameContents& contents)
{
    if (kind == GLB_OUTPUT || kind == GLTF_OUTPUT)
        return gltfFileLoads(path, kind == GLB_OUTPUT);
    std::string obj, mtl;
    if (!readText(path, obj) || obj.empty() || obj.back() != '\n')
        return false;
    if (!readText(materialPathFor(path), mtl) || mtl.empty() || mtl.back() != '\n')
        return false;
    if (countLinesByFirstWord(obj) != contents.objLines || countLinesByFirstWord(mtl) != contents.mtlLines)
        return false;
    if (!materialsDefined(obj, mtl))
        return false;
    if (mtl.find("map_Kd ") == std::string::npos)
        return true;   // drawn untextured: no texture file
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    return readPng(texturePathFor(path).c_str(), w, h, rgb);
}

bool isCompletePos(const std::string& path, int controls)
{
    std::string text;
    if (!readText(path, text) || text.empty() || text.back() != '\n')
        return false;
    std::istringstream in(text);
    PositionData position;
    if (!readPosition(in, unsigned(controls), position) || position.controls.size() != std::size_t(controls))
        return false;
    for (std::size_t i = 0; i < position.controls.size(); ++i)
        if (position.controls[i].first != unsigned(i))
            return false;
    return true;
}

bool isCompleteOutput(OutputKind kind, const std::string& path, int width, int height,
                      const FrameContents& contents)
{
    switch (kind) {
    case BMP_OUTPUT:
        return isCompleteBmp(path, width, height);
    case PNG_OUTPUT:
        return isCompletePng(path, width, height);
    case RAY_OUTPUT:
        return isCompleteRay(path, contents);
    case POS_OUTPUT:
        return isCompletePos(path, contents.controls);
    case GLB_OUTPUT:
    case GLTF_OUTPUT:
    case OBJ_OUTPUT:
        return isCompleteMesh(kind, path, contents);
    case NO_OUTPUT:
    case MP4_OUTPUT:   // a video is never resumed
    case WEBM_OUTPUT:
    case GIF_OUTPUT:
        break;
    }
    return false;
}

std::vector<bool> findCompleteOutputs(OutputKind kind, const std::vector<std::string>& paths, int width,
                                      int height, const FrameContents& contents)
{
    std::vector<bool> complete(paths.size(), false);
    for (std::size_t i = 0; i < paths.size(); ++i)
        complete[i] = isCompleteOutput(kind, paths[i], width, height, contents);
    return complete;
}
