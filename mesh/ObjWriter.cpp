// The OBJ writer. Every piece is baked into model space (OBJ has no
// transforms); texture coordinates keep GL's convention, which OBJ shares:
// v grows up the picture.
#include "mesh/ObjWriter.h"

#include "io/AtomicFile.h"
#include "mesh/Placement.h"
#include "io/Png.h"

#include <cstdio>
#include <map>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

std::string withoutObjExtension(const std::string& path)
{
    return path.size() > 4 ? path.substr(0, path.size() - 4) : path;
}

std::string baseName(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Object and material names are single words in most readers.
std::string token(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (c == ' ' || c == '\t')
            c = '_';
    return out;
}

// One line of `count` (2 or 3) numbers after `prefix`.
void appendNumbers(std::string& out, const char* prefix, const float* values, int count)
{
    char line[128];
    const int length = count == 2
        ? std::snprintf(line, sizeof line, "%s %.7g %.7g\n", prefix, double(values[0]), double(values[1]))
        : std::snprintf(line, sizeof line, "%s %.7g %.7g %.7g\n", prefix, double(values[0]), double(values[1]),
                        double(values[2]));
    if (length > 0)
        out.append(line, std::size_t(length) < sizeof line ? std::size_t(length) : sizeof line - 1);
}

bool saveBytes(const std::string& path, const void* data, std::size_t size, std::string* error)
{
    AtomicFile file;
    if (file.open(path.c_str()) && file.write(data, size) && file.commit())
        return true;
    if (error != nullptr)
        *error = "'" + path + "': " + file.error();
    return false;
}

}  // namespace

std::string materialPathFor(const std::string& objPath)
{
    return withoutObjExtension(objPath) + ".mtl";
}

std::string texturePathFor(const std::string& objPath)
{
    return withoutObjExtension(objPath) + "-ground.png";
}

bool writeObj(const CapturedScene& scene, const std::string& objPath, std::string* error)
{
    const std::string mtlPath = materialPathFor(objPath);
    const std::string pngPath = texturePathFor(objPath);
    const bool hasTexture = !scene.texture.rgb.empty();

    std::string obj = "# The posed creature in model space: +y up, facing +z.\n";
    obj += "mtllib " + baseName(mtlPath) + "\n";
    std::string mtl = "# Materials: the diffuse colours the primitives were drawn with.\n";
    std::map<std::tuple<float, float, float, bool>, std::string> materials;
    std::size_t vertexBase = 1, texBase = 1;   // OBJ counts from 1 across the file
    std::map<std::string, int> nameUses;       // readers merge objects of the same name
    for (const MeshPiece& piece : scene.pieces) {
        const LocalMesh mesh = transformMesh(piece.mesh, piece.modelFromLocal);
        if (mesh.indices.empty())
            continue;
        const bool textured = piece.textured && hasTexture && !mesh.texCoords.empty();
        const auto key = std::make_tuple(piece.colour[0], piece.colour[1], piece.colour[2], textured);
        std::string& materialName = materials[key];
        if (materialName.empty()) {
            materialName = textured ? "ground" : "colour_" + std::to_string(materials.size());
            mtl += "newmtl " + materialName + "\n";
            appendNumbers(mtl, "Kd", piece.colour, 3);
            mtl += "Ka 0 0 0\nKs 0 0 0\nillum 1\n";
            if (textured)
                mtl += "map_Kd " + baseName(pngPath) + "\n";
        }
        const int use = ++nameUses[piece.name];
        obj += "o " + token(piece.name) + (use > 1 ? "_" + std::to_string(use) : "") + "\n";
        for (std::size_t i = 0; i < mesh.positions.size(); i += 3)
            appendNumbers(obj, "v", &mesh.positions[i], 3);
        for (std::size_t i = 0; i < mesh.normals.size(); i += 3)
            appendNumbers(obj, "vn", &mesh.normals[i], 3);
        if (textured)
            for (std::size_t i = 0; i < mesh.texCoords.size(); i += 2)
                appendNumbers(obj, "vt", &mesh.texCoords[i], 2);
        obj += "usemtl " + materialName + "\n";
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            obj += "f";
            for (int k = 0; k < 3; ++k) {
                const std::string v = std::to_string(vertexBase + mesh.indices[t + std::size_t(k)]);
                const std::string vt = textured ? std::to_string(texBase + mesh.indices[t + std::size_t(k)]) : "";
                obj += " " + v + "/" + vt + "/" + v;
            }
            obj += "\n";
        }
        vertexBase += mesh.vertexCount();
        if (textured)
            texBase += mesh.vertexCount();
    }

    std::vector<std::string> written;
    bool ok = true;
    if (hasTexture) {
        const std::vector<unsigned char> png = encodePng(scene.texture.width, scene.texture.height, scene.texture.rgb);
        ok = !png.empty() && saveBytes(pngPath, png.data(), png.size(), error);
        if (png.empty() && error != nullptr)
            *error = "the ground texture could not be encoded";
        if (ok)
            written.push_back(pngPath);
    }
    if (ok && (ok = saveBytes(mtlPath, mtl.data(), mtl.size(), error)))
        written.push_back(mtlPath);
    if (ok)
        ok = saveBytes(objPath, obj.data(), obj.size(), error);
    if (!ok)
        for (const std::string& path : written)
            unlink(path.c_str());
    return ok;
}
