// The OBJ writer. Every piece is baked into model space (OBJ has no
// transforms); texture coordinates keep GL's convention, which OBJ shares:
// v grows up the picture.
#include "mesh/ObjWriter.h"

#include "io/AtomicFile.h"
#include "mesh/LinearColour.h"
#include "mesh/Placement.h"
#include "io/Png.h"

#include <cstdio>
#include <map>
#include <tuple>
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

// One file of an OBJ's set, written and completed under its temporary name
// but not yet in place.
bool writeCompleted(AtomicFile& file, const std::string& path, const void* data, std::size_t size)
{
    return file.open(path.c_str()) && file.write(data, size) && file.complete();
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

ObjTexts objTexts(const CapturedScene& scene, const std::string& objPath)
{
    const std::string mtlPath = materialPathFor(objPath);
    const std::string pngPath = texturePathFor(objPath);
    const bool hasTexture = !scene.texture.rgb.empty();

    std::string obj = "# The posed creature in model space: +y up, facing +z.\n";
    obj += "mtllib " + baseName(mtlPath) + "\n";
    std::string mtl = "# Materials: the diffuse colours the primitives were drawn with.\n";
    std::map<std::tuple<float, float, float, bool>, std::string> materials;
    std::size_t vertexBase = 1, texBase = 1, normalBase = 1;   // OBJ counts from 1 across the file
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
            float linear[3];   // readers take Kd as linear light, like glTF's factors
            for (int k = 0; k < 3; ++k)
                linear[k] = float(linearFromScreen(piece.colour[k]));
            appendNumbers(mtl, "Kd", linear, 3);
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
        // A wing is one sheet seen from both sides; OBJ cannot say so, so
        // its back is written too, turned the other way with its normals
        // reversed, for viewers that hide back faces.
        const bool bothSides = piece.shape.kind == ShapeKind::TRIANGLE;
        if (bothSides)
            for (std::size_t i = 0; i < mesh.normals.size(); i += 3) {
                const float back[3] = {-mesh.normals[i], -mesh.normals[i + 1], -mesh.normals[i + 2]};
                appendNumbers(obj, "vn", back, 3);
            }
        obj += "usemtl " + materialName + "\n";
        const std::size_t backBase = normalBase + mesh.vertexCount();
        for (int side = 0; side < (bothSides ? 2 : 1); ++side)
            for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
                obj += "f";
                for (int k = 0; k < 3; ++k) {
                    const std::size_t corner = mesh.indices[t + std::size_t(side == 0 ? k : (3 - k) % 3)];
                    const std::string v = std::to_string(vertexBase + corner);
                    const std::string vt = textured ? std::to_string(texBase + corner) : "";
                    const std::string vn = std::to_string((side == 0 ? normalBase : backBase) + corner);
                    obj += " " + v + "/" + vt + "/" + vn;
                }
                obj += "\n";
            }
        vertexBase += mesh.vertexCount();
        normalBase += mesh.vertexCount() * (bothSides ? 2 : 1);
        if (textured)
            texBase += mesh.vertexCount();
    }
    return {obj, mtl};
}

bool writeObj(const CapturedScene& scene, const std::string& objPath, std::string* error)
{
    const std::string mtlPath = materialPathFor(objPath);
    const std::string pngPath = texturePathFor(objPath);
    const bool hasTexture = !scene.texture.rgb.empty();
    const ObjTexts texts = objTexts(scene, objPath);
    const std::string& obj = texts.obj;
    const std::string& mtl = texts.mtl;

    // The texture, the materials and the OBJ replace an earlier set as one:
    // all three are complete under temporary names before any is renamed,
    // and a failure before the renames leaves the old set whole. A rename
    // that fails after others succeeded leaves a mixed set: the message
    // then says which files are new.
    std::vector<unsigned char> png;
    if (hasTexture) {
        png = encodePng(scene.texture.width, scene.texture.height, scene.texture.rgb);
        if (png.empty()) {
            if (error != nullptr)
                *error = "the ground texture could not be encoded";
            return false;
        }
    }
    AtomicFile pngFile, mtlFile, objFile;
    // The OBJ's own failure needs no name (the caller names the OBJ); a companion's does.
    if (hasTexture && !writeCompleted(pngFile, pngPath, png.data(), png.size())) {
        if (error != nullptr)
            *error = "'" + pngPath + "': " + pngFile.error();
        return false;
    }
    if (!writeCompleted(mtlFile, mtlPath, mtl.data(), mtl.size())) {
        if (error != nullptr)
            *error = "'" + mtlPath + "': " + mtlFile.error();
        return false;
    }
    if (!writeCompleted(objFile, objPath, obj.data(), obj.size())) {
        if (error != nullptr)
            *error = objFile.error();
        return false;
    }
    // The OBJ last, so a file that names its materials finds them in place.
    const struct { AtomicFile* file; const std::string* path; } order[] = {
        {&pngFile, &pngPath}, {&mtlFile, &mtlPath}, {&objFile, &objPath}};
    std::string published;   // the new files in place, quoted
    for (const auto& step : order) {
        if (step.file == &pngFile && !hasTexture)
            continue;
        const bool ok = step.file->publish();
        if (step.file->published())
            published += (published.empty() ? "'" : ", '") + *step.path + "'";
        if (!ok) {
            if (error != nullptr)
                *error = (step.file == &objFile ? std::string() : "'" + *step.path + "': ") + step.file->error()
                         + (published.empty() ? std::string()
                                              : "; a mixed set: new " + published + ", the rest as before");
            return false;
        }
    }
    return true;
}
