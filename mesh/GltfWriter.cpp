// The glTF writer: one buffer; one node and one mesh per captured primitive
// under a root node; one material per colour (metallic 0, roughness 1,
// both sides drawn as GL draws them); the ground's texture as a PNG (in the
// buffer of a .glb, as its own data URI in a .gltf); a perspective camera
// node where the modeler's eye is.
#include "mesh/GltfWriter.h"

#include "io/AtomicFile.h"
#include "mesh/Placement.h"
#include "mesh/PngBytes.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <tuple>

namespace {

const double kDegToRad = 3.14159265358979323846 / 180.0;

std::string base64(const std::vector<unsigned char>& bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const unsigned group = unsigned(bytes[i]) << 16 | (left > 1 ? unsigned(bytes[i + 1]) << 8 : 0u)
                               | (left > 2 ? unsigned(bytes[i + 2]) : 0u);
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
        out += left > 2 ? kDigits[group & 63] : '=';
    }
    return out;
}

// tinygltf's image writer for a .gltf: the image's URI is the PNG made
// earlier (user data: the URI text), nothing is encoded again.
bool embedPreparedImage(const std::string*, const std::string*, const tinygltf::Image*, bool,
                        std::string* outUri, void* preparedUri)
{
    *outUri = *static_cast<const std::string*>(preparedUri);
    return !outUri->empty();
}

class ModelBuilder {
public:
    explicit ModelBuilder(tinygltf::Model& model) : model_(model) { model_.buffers.resize(1); }

    // Appends bytes as a new buffer view (4-byte aligned); returns its index.
    int addView(const void* data, std::size_t size, int target)
    {
        std::vector<unsigned char>& bytes = model_.buffers[0].data;
        bytes.resize((bytes.size() + 3) / 4 * 4, 0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = bytes.size();
        view.byteLength = size;
        view.target = target;
        const unsigned char* begin = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), begin, begin + size);
        model_.bufferViews.push_back(view);
        return int(model_.bufferViews.size()) - 1;
    }

    // Float vectors of `components` each; positions also get their bounds.
    int addFloats(const std::vector<float>& values, int components, bool bounds)
    {
        tinygltf::Accessor accessor;
        accessor.bufferView = addView(values.data(), values.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER);
        accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        accessor.count = values.size() / std::size_t(components);
        accessor.type = components == 3 ? TINYGLTF_TYPE_VEC3 : TINYGLTF_TYPE_VEC2;
        if (bounds) {
            accessor.minValues.assign(std::size_t(components), std::numeric_limits<double>::max());
            accessor.maxValues.assign(std::size_t(components), -std::numeric_limits<double>::max());
            for (std::size_t i = 0; i < values.size(); ++i) {
                const std::size_t c = i % std::size_t(components);
                accessor.minValues[c] = std::min(accessor.minValues[c], double(values[i]));
                accessor.maxValues[c] = std::max(accessor.maxValues[c], double(values[i]));
            }
        }
        model_.accessors.push_back(accessor);
        return int(model_.accessors.size()) - 1;
    }

    // Triangle indices, 16-bit when the vertices allow it.
    int addIndices(const std::vector<std::uint32_t>& indices, std::size_t vertexCount)
    {
        tinygltf::Accessor accessor;
        if (vertexCount <= 65535) {
            std::vector<std::uint16_t> shortIndices(indices.begin(), indices.end());
            accessor.bufferView = addView(shortIndices.data(), shortIndices.size() * 2,
                                          TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
            accessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
        } else {
            accessor.bufferView = addView(indices.data(), indices.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
            accessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
        }
        accessor.count = indices.size();
        accessor.type = TINYGLTF_TYPE_SCALAR;
        model_.accessors.push_back(accessor);
        return int(model_.accessors.size()) - 1;
    }

    // The ground's texture, linear filtering like GL's: the PNG in the
    // buffer, or (`dataUri` given) as a data URI for the image writer.
    int addTexture(const GroundTexture& texture, std::string* dataUri)
    {
        const std::vector<unsigned char> png = encodePng(texture.width, texture.height, texture.rgb);
        if (png.empty())
            return -1;
        tinygltf::Image image;
        image.mimeType = "image/png";
        if (dataUri != nullptr) {
            image.name = "ground";   // tinygltf hands a named image without a buffer view to the image writer
            *dataUri = "data:image/png;base64," + base64(png);
        } else {
            image.bufferView = addView(png.data(), png.size(), 0);
        }
        model_.images.push_back(image);
        tinygltf::Sampler sampler;
        sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
        sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
        model_.samplers.push_back(sampler);
        tinygltf::Texture gltfTexture;
        gltfTexture.source = int(model_.images.size()) - 1;
        gltfTexture.sampler = int(model_.samplers.size()) - 1;
        model_.textures.push_back(gltfTexture);
        return int(model_.textures.size()) - 1;
    }

    // One material per colour and texture; GL lights both sides and culls nothing.
    int material(const float colour[3], int texture)
    {
        const auto key = std::make_tuple(colour[0], colour[1], colour[2], texture);
        const auto found = materials_.find(key);
        if (found != materials_.end())
            return found->second;
        tinygltf::Material material;
        material.name = texture >= 0 ? "ground" : "colour " + std::to_string(materials_.size() + 1);
        material.pbrMetallicRoughness.baseColorFactor = {colour[0], colour[1], colour[2], 1.0};
        material.pbrMetallicRoughness.metallicFactor = 0;
        material.pbrMetallicRoughness.roughnessFactor = 1;
        material.pbrMetallicRoughness.baseColorTexture.index = texture;   // GL modulates it by the colour
        material.doubleSided = true;
        model_.materials.push_back(material);
        const int index = int(model_.materials.size()) - 1;
        materials_[key] = index;
        return index;
    }

    void finishBuffer()
    {
        std::vector<unsigned char>& bytes = model_.buffers[0].data;
        bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    }

private:
    tinygltf::Model& model_;
    std::map<std::tuple<float, float, float, int>, int> materials_;
};

std::vector<double> toVector(const double* values, int count)
{
    return std::vector<double>(values, values + count);
}

// `imageUri`: null for a .glb (the texture goes into the buffer); for a
// .gltf it receives the texture's data URI.
void buildModel(const CapturedScene& scene, tinygltf::Model& model, std::string* imageUri)
{
    ModelBuilder builder(model);
    model.asset.version = "2.0";
    model.asset.generator = "modeler-render";

    tinygltf::Node root;
    root.name = "creature scene";
    int groundTexture = -2;   // not made yet
    for (const MeshPiece& piece : scene.pieces) {
        const PlacedPiece placed = placePiece(piece);
        if (placed.mesh.indices.empty())
            continue;
        tinygltf::Primitive primitive;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        primitive.attributes["POSITION"] = builder.addFloats(placed.mesh.positions, 3, true);
        primitive.attributes["NORMAL"] = builder.addFloats(placed.mesh.normals, 3, false);
        int texture = -1;
        if (piece.textured && !scene.texture.rgb.empty()) {
            if (groundTexture == -2)
                groundTexture = builder.addTexture(scene.texture, imageUri);
            texture = groundTexture;
        }
        if (texture >= 0) {
            std::vector<float> uv(placed.mesh.texCoords);
            for (std::size_t i = 1; i < uv.size(); i += 2)
                uv[i] = 1 - uv[i];   // GL's t runs up the picture, glTF's v down it
            primitive.attributes["TEXCOORD_0"] = builder.addFloats(uv, 2, false);
        }
        primitive.indices = builder.addIndices(placed.mesh.indices, placed.mesh.vertexCount());
        primitive.material = builder.material(piece.colour, texture);

        tinygltf::Mesh mesh;
        mesh.name = piece.name;
        mesh.primitives.push_back(primitive);
        model.meshes.push_back(mesh);

        tinygltf::Node node;
        node.name = piece.name;
        node.mesh = int(model.meshes.size()) - 1;
        node.translation = toVector(placed.node.translation, 3);
        node.rotation = toVector(placed.node.rotation, 4);
        node.scale = toVector(placed.node.scale, 3);
        model.nodes.push_back(node);
        root.children.push_back(int(model.nodes.size()) - 1);
    }

    tinygltf::Camera camera;
    camera.type = "perspective";
    camera.name = "modeler view";
    camera.perspective.yfov = scene.yFovDeg * kDegToRad;
    camera.perspective.aspectRatio = scene.aspect;
    camera.perspective.znear = scene.zNear;
    camera.perspective.zfar = scene.zFar;
    model.cameras.push_back(camera);
    tinygltf::Node eye;
    eye.name = "modeler view";
    eye.camera = 0;
    const NodeTransform eyePlacement = rigidPlacement(scene.modelFromCamera);
    eye.translation = toVector(eyePlacement.translation, 3);
    eye.rotation = toVector(eyePlacement.rotation, 4);
    model.nodes.push_back(eye);
    root.children.push_back(int(model.nodes.size()) - 1);

    model.nodes.push_back(root);
    tinygltf::Scene gltfScene;
    gltfScene.name = "pose";
    gltfScene.nodes.push_back(int(model.nodes.size()) - 1);
    model.scenes.push_back(gltfScene);
    model.defaultScene = 0;
    builder.finishBuffer();
}

}  // namespace

bool writeGltf(const CapturedScene& scene, const std::string& path, bool binary, std::string* error)
{
    tinygltf::Model model;
    std::string imageUri;
    buildModel(scene, model, binary ? nullptr : &imageUri);
    std::ostringstream out;
    tinygltf::TinyGLTF writer;
    writer.SetImageWriter(embedPreparedImage, &imageUri);
    if (!writer.WriteGltfSceneToStream(&model, out, !binary, binary) || !out) {
        if (error != nullptr)
            *error = "the glTF data could not be made";
        return false;
    }
    const std::string bytes = out.str();
    AtomicFile file;
    if (!file.open(path.c_str()) || !file.write(bytes.data(), bytes.size()) || !file.commit()) {
        if (error != nullptr)
            *error = file.error();
        return false;
    }
    return true;
}
