// The glTF writer: one buffer; one node and one mesh per captured primitive
// under a root node; one material per colour (metallic 0, roughness 1,
// both sides drawn as GL draws them); the ground's texture as a PNG (in the
// buffer of a .glb, as its own data URI in a .gltf); a perspective camera
// node where the modeler's eye is.
#include "mesh/GltfWriter.h"

#include "io/AtomicFile.h"
#include "mesh/GltfModelBuilder.h"
#include "mesh/Placement.h"

#include <tiny_gltf.h>

#include <sstream>

namespace {

const double kDegToRad = 3.14159265358979323846 / 180.0;

// tinygltf's image writer for a .gltf: the image's URI is the PNG made
// earlier (user data: the URI text), nothing is encoded again.
bool embedPreparedImage(const std::string*, const std::string*, const tinygltf::Image*, bool,
                        std::string* outUri, void* preparedUri)
{
    *outUri = *static_cast<const std::string*>(preparedUri);
    return !outUri->empty();
}

std::vector<double> toVector(const double* values, int count)
{
    return std::vector<double>(values, values + count);
}

// `imageUri`: null for a .glb (the texture goes into the buffer); for a
// .gltf it receives the texture's data URI.
void buildModel(const CapturedScene& scene, tinygltf::Model& model, std::string* imageUri)
{
    GltfModelBuilder builder(model);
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

bool gltfFileLoads(const std::string& path, bool binary)
{
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    return binary ? loader.LoadBinaryFromFile(&model, &error, &warning, path)
                  : loader.LoadASCIIFromFile(&model, &error, &warning, path);
}
