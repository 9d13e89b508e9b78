// The glTF writer. One buffer; each unit shape's tessellation once, shared by
// every node that draws it; one material per colour (linear factors,
// metallic 0, roughness 1, both sides drawn as GL draws them); the ground's
// texture as a PNG (in the buffer of a .glb, as its own data URI in a
// .gltf); a perspective camera node where the modeler's eye is; the draw's
// directional lights as KHR_lights_punctual lights. Each piece is one node
// named after its part, under a placement node when its matrix needs two
// and under a "shown" node when some frames lack it. A range becomes one
// animation whose channels hold only what changes.
#include "mesh/GltfWriter.h"

#include "cli/ToolChecks.h"
#include "io/AtomicFile.h"
#include "mesh/GltfModelBuilder.h"
#include "mesh/LinearColour.h"
#include "mesh/MeshAnimation.h"
#include "mesh/KeyReduction.h"
#include "mesh/NodeChain.h"
#include "mesh/VertexWeld.h"

#include <tiny_gltf.h>

#include <cmath>
#include <map>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <sstream>

namespace {

const double kDegToRad = 3.14159265358979323846 / 180.0;
// Columns this close to right angles make one node: GL's matrices are floats.
const double kRightAngle = 1e-6;

// tinygltf's image writer for a .gltf: the image's URI is the PNG made
// earlier (user data: the URI text), nothing is encoded again.
bool embedPreparedImage(const std::string*, const std::string*, const tinygltf::Image*, bool,
                        std::string* outUri, void* preparedUri)
{
    *outUri = *static_cast<const std::string*>(preparedUri);
    return !outUri->empty();
}

// Node names: the first use of a text as it is, later ones numbered.
class NameBook {
public:
    std::string unique(const std::string& wanted)
    {
        const std::string base = wanted.empty() ? "node" : wanted;
        std::string name = base;
        for (int n = 2; !used_.insert(name).second; ++n)
            name = base + " " + std::to_string(n);
        return name;
    }

private:
    std::set<std::string> used_;
};

// A quaternion for the rotation that turns +z into `direction` (unit length):
// a KHR_lights_punctual light shines along its node's -z.
void rotationFromZ(const double d[3], double q[4])
{
    double x = -d[1], y = d[0], z = 0, w = 1 + d[2];
    double norm = std::sqrt(x * x + y * y + z * z + w * w);
    if (!(norm > 1e-12)) {   // pointing along -z: half a turn about x
        x = 1;
        y = z = w = 0;
        norm = 1;
    }
    q[0] = x / norm;
    q[1] = y / norm;
    q[2] = z / norm;
    q[3] = w / norm;
}

// The double of fewest decimal digits that rounds to `value` as a float.
double shortestDecimal(float value)
{
    char text[32];
    for (int digits = 6; digits < 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, double(value));
        const double shorter = std::strtod(text, nullptr);
        if (float(shorter) == value)
            return shorter;
    }
    return double(value);
}

// Per-frame values of one node property and whether they change.
struct Samples {
    int components = 3;
    std::vector<float> values;   // frame after frame

    bool changes() const
    {
        for (std::size_t i = std::size_t(components); i < values.size(); ++i)
            if (values[i] != values[i % std::size_t(components)])
                return true;
        return false;
    }
    // The first frame's values for a node's own properties, each as the
    // shortest decimal that reads back as the same float: the file holds
    // "0.65" rather than "0.6499999761581421", and nothing moves.
    std::vector<double> first() const
    {
        std::vector<double> out;
        for (int k = 0; k < components; ++k)
            out.push_back(shortestDecimal(values[std::size_t(k)]));
        return out;
    }
    void add(const double* v)
    {
        for (int k = 0; k < components; ++k)
            values.push_back(float(v[k]));
    }
    // Rotations: each quaternion on the side of the previous one, so that
    // interpolating between frames takes the short way.
    void addRotation(const double* q)
    {
        double r[4] = {q[0], q[1], q[2], q[3]};
        const std::size_t n = values.size();
        if (n >= 4 && values[n - 4] * r[0] + values[n - 3] * r[1] + values[n - 2] * r[2] + values[n - 1] * r[3] < 0)
            for (double& c : r)
                c = -c;
        add(r);
    }
};

struct TrackSamples;

class ModelMaker {
public:
    ModelMaker(tinygltf::Model& model, std::string* imageUri)
        : model_(model), builder_(model), imageUri_(imageUri)
    {
    }

    bool build(const MeshAnimation& animation, double fps, std::string* error);

private:
    struct Geometry {
        int positions = -1, normals = -1, texCoords = -1, indices = -1;
        int targetPositions = -1, targetNormals = -1;   // -1: no morph target
    };

    const Geometry& geometry(const PieceTrack& track, bool morph, double ratio);
    int mesh(const PieceTrack& track, bool morph, double ratio);
    int material(const PieceTrack& track);
    int addNode(tinygltf::Node node, int parent);
    void animate(int node, const char* path, const Samples& samples, bool step);
    void chooseMorphs(const MeshAnimation& animation);
    void addTrack(const PieceTrack& track, int root);
    int addShownNode(const PieceTrack& track, const Samples& shown, int parent);
    void addPlacedNodes(const PieceTrack& track, const TrackSamples& s, bool chain, bool morph,
                        double baseRatio, int parent);
    void addCamera(const MeshAnimation& animation, int root);
    void addLights(const MeshAnimation& animation, int root);

    tinygltf::Model& model_;
    GltfModelBuilder builder_;
    std::string* imageUri_;
    NameBook names_;
    std::map<std::string, Geometry> geometries_;
    std::map<std::string, int> meshes_;
    std::map<std::string, double> morphBase_;   // cylinder classes shared by a morph target: the base ratio
    int texture_ = -2;   // not made yet
    const GroundTexture* groundTexture_ = nullptr;
    int frames_ = 1;
    tinygltf::Animation animation_;
    int times_ = -1;   // the key times' accessor
    std::vector<float> keyTimes_;
    std::map<std::vector<std::size_t>, int> keptTimes_;   // the times' accessor of each set of kept keys
    std::map<std::pair<int, std::vector<float>>, int> keyValues_;   // channels' values, by components and values
    // The accessor of a channel's key values, shared by channels whose
    // values are the same (the left and right wings flap alike).
    int keyValues(const std::vector<float>& values, int components)
    {
        auto found = keyValues_.find({components, values});
        if (found == keyValues_.end())
            found = keyValues_.emplace(std::make_pair(components, values),
                                       builder_.addFloats(values, components, false, 0)).first;
        return found->second;
    }
};

const ModelMaker::Geometry& ModelMaker::geometry(const PieceTrack& track, bool morph, double ratio)
{
    UnitShape shape = track.shape;
    shape.ratio = ratio;
    std::string key = morph ? shape.classKey() + " morph " + shape.meshKey() : shape.meshKey();
    if (shape.kind == UnitShape::MESH)
        key += " " + std::to_string(geometries_.size());
    auto found = geometries_.find(key);
    if (found != geometries_.end())
        return found->second;
    LocalMesh mesh = shape.kind == UnitShape::MESH ? track.ownMesh : tessellateUnitShape(shape);
    MorphTarget target;
    const bool hasTarget = morph && morphTargetOf(shape, target);
    weldVertices(mesh, track.textured, hasTarget ? &target : nullptr);
    Geometry g;
    g.positions = builder_.addFloats(mesh.positions, 3, true);
    g.normals = builder_.addFloats(mesh.normals, 3, false);
    if (track.textured && !mesh.texCoords.empty()) {
        std::vector<float> uv(mesh.texCoords);
        for (std::size_t i = 1; i < uv.size(); i += 2)
            uv[i] = 1 - uv[i];   // GL's t runs up the picture, glTF's v down it
        g.texCoords = builder_.addFloats(uv, 2, false);
    }
    g.indices = builder_.addIndices(mesh.indices, mesh.vertexCount());
    if (hasTarget) {
        g.targetPositions = builder_.addFloats(target.positions, 3, true);
        g.targetNormals = builder_.addFloats(target.normals, 3, false);
    }
    return geometries_.emplace(key, g).first->second;
}

int ModelMaker::material(const PieceTrack& track)
{
    int texture = -1;
    if (track.textured && groundTexture_ != nullptr && !groundTexture_->rgb.empty()) {
        if (texture_ == -2)
            texture_ = builder_.addTexture(*groundTexture_, imageUri_);
        texture = texture_;
    }
    float linear[3];
    for (int k = 0; k < 3; ++k)
        linear[k] = float(std::min(1.0, linearFromScreen(track.colour[k])));
    return builder_.material(linear, texture);
}

int ModelMaker::mesh(const PieceTrack& track, bool morph, double ratio)
{
    const Geometry& g = geometry(track, morph, ratio);
    const int materialIndex = material(track);
    const std::string key = std::to_string(g.positions) + " " + std::to_string(materialIndex);
    auto found = meshes_.find(key);
    if (found != meshes_.end())
        return found->second;
    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.attributes["POSITION"] = g.positions;
    primitive.attributes["NORMAL"] = g.normals;
    if (g.texCoords >= 0 && model_.materials[std::size_t(materialIndex)].pbrMetallicRoughness.baseColorTexture.index >= 0)
        primitive.attributes["TEXCOORD_0"] = g.texCoords;
    primitive.indices = g.indices;
    primitive.material = materialIndex;
    tinygltf::Mesh out;
    out.name = track.shape.meshName();
    if (g.targetPositions >= 0) {
        primitive.targets.push_back({{"POSITION", g.targetPositions}, {"NORMAL", g.targetNormals}});
        out.weights = {0};
    }
    out.primitives.push_back(primitive);
    model_.meshes.push_back(out);
    const int index = int(model_.meshes.size()) - 1;
    meshes_[key] = index;
    return index;
}

int ModelMaker::addNode(tinygltf::Node node, int parent)
{
    model_.nodes.push_back(std::move(node));
    const int index = int(model_.nodes.size()) - 1;
    model_.nodes[std::size_t(parent)].children.push_back(index);
    return index;
}

// A channel for a property that changes; one that does not is set on the
// node by the caller.
void ModelMaker::animate(int node, const char* path, const Samples& samples, bool step)
{
    if (!samples.changes())
        return;
    // Only the keys that interpolation between their neighbours does not
    // reproduce (within far less than the frames' own precision).
    const KeyBlend blend = step ? KeyBlend::STEP : std::string(path) == "rotation" ? KeyBlend::SLERP : KeyBlend::LINEAR;
    const std::vector<std::size_t> kept = keysToKeep(keyTimes_, samples.values, samples.components, blend, 1e-6);
    tinygltf::AnimationSampler sampler;
    if (kept.size() == keyTimes_.size()) {
        if (times_ < 0)
            times_ = builder_.addFloats(keyTimes_, 1, true, 0);
        sampler.input = times_;
        sampler.output = keyValues(samples.values, samples.components);
    } else {
        std::vector<float> times, values;
        const std::size_t n = std::size_t(samples.components);
        for (std::size_t key : kept) {
            times.push_back(keyTimes_[key]);
            values.insert(values.end(), samples.values.begin() + std::ptrdiff_t(key * n),
                          samples.values.begin() + std::ptrdiff_t((key + 1) * n));
        }
        auto input = keptTimes_.find(kept);   // channels that keep the same keys share their times
        if (input == keptTimes_.end())
            input = keptTimes_.emplace(kept, builder_.addFloats(times, 1, true, 0)).first;
        sampler.input = input->second;
        sampler.output = keyValues(values, samples.components);
    }
    sampler.interpolation = step ? "STEP" : "LINEAR";
    animation_.samplers.push_back(sampler);
    tinygltf::AnimationChannel channel;
    channel.sampler = int(animation_.samplers.size()) - 1;
    channel.target_node = node;
    channel.target_path = path;
    animation_.channels.push_back(channel);
}

// A piece's placement and cylinder ratio at every frame; frames without the
// piece hold a neighbour's, hidden. False when the piece is never drawn.
bool placementsOf(const PieceTrack& track, int frames, std::vector<GlMatrix>& placement,
                  std::vector<double>& ratio, bool& always)
{
    placement = track.modelFromUnit;
    ratio = track.ratio;
    int firstPresent = -1;
    always = true;
    for (int f = 0; f < frames; ++f)
        if (track.present[std::size_t(f)]) {
            if (firstPresent < 0)
                firstPresent = f;
        } else {
            always = false;
        }
    if (firstPresent < 0)
        return false;
    for (int f = 0; f < frames; ++f)
        if (!track.present[std::size_t(f)]) {
            const std::size_t from = f < firstPresent ? std::size_t(firstPresent) : std::size_t(f - 1);
            placement[std::size_t(f)] = placement[from];
            ratio[std::size_t(f)] = ratio[from];
        }
    return true;
}

// Whether some frame's placement is more than one node's TRS can hold.
bool needsChain(const std::vector<GlMatrix>& placement)
{
    bool chain = false;
    for (const GlMatrix& m : placement) {
        NodeTransform node;
        chain = chain || !splitIntoTrs(m, node, kRightAngle);
    }
    return chain;
}

// A piece's node properties at every frame: its placement as one node or a
// chain of two, the morph weight from its ratio, and whether it is shown.
struct TrackSamples {
    Samples translation, rotation{4, {}}, scale, innerRotation{4, {}}, weights{1, {}}, shown{3, {}};
};

TrackSamples sampleTrack(const PieceTrack& track, const std::vector<GlMatrix>& placement,
                         const std::vector<double>& ratio, bool chain, double baseRatio)
{
    TrackSamples s;
    NodeChain previous;   // the key before, which each key's decomposition continues
    for (std::size_t f = 0; f < placement.size(); ++f) {
        const GlMatrix& m = placement[f];
        if (chain) {
            const NodeChain c = splitPlacement(m, f == 0 ? nullptr : &previous);
            previous = c;
            s.translation.add(c.outer.translation);
            s.rotation.addRotation(c.outer.rotation);
            s.scale.add(c.outer.scale);
            s.innerRotation.addRotation(c.inner.rotation);
        } else {
            NodeTransform node;
            splitIntoTrs(m, node, kRightAngle);
            s.translation.add(node.translation);
            s.rotation.addRotation(node.rotation);
            s.scale.add(node.scale);
        }
        const double weight = ratio[f] - baseRatio;
        s.weights.add(&weight);
        const double visible = track.present[f] ? 1 : 0;
        const double shownScale[3] = {visible, visible, visible};
        s.shown.add(shownScale);
    }
    return s;
}

void ModelMaker::addTrack(const PieceTrack& track, int root)
{
    std::vector<GlMatrix> placement;
    std::vector<double> ratio;
    bool always = true;
    if (!placementsOf(track, frames_, placement, ratio, always))
        return;
    const bool chain = needsChain(placement);
    const auto morphBase = morphBase_.find(track.shape.classKey());
    const bool morph = track.shape.morphable() && morphBase != morphBase_.end();
    const double baseRatio = morph ? morphBase->second : ratio[0];
    const TrackSamples samples = sampleTrack(track, placement, ratio, chain, baseRatio);

    int parent = root;
    if (!always)
        parent = addShownNode(track, samples.shown, parent);
    addPlacedNodes(track, samples, chain, morph, baseRatio, parent);
}

// The node that hides the piece (scale 0) in the frames without it.
int ModelMaker::addShownNode(const PieceTrack& track, const Samples& shown, int parent)
{
    tinygltf::Node node;
    node.name = names_.unique(track.name + " (shown)");
    node.scale = shown.first();
    const int index = addNode(node, parent);
    animate(index, "scale", shown, true);
    return index;
}

// The piece's mesh node, under a placement node when its placement needs a
// chain, with their animated properties.
void ModelMaker::addPlacedNodes(const PieceTrack& track, const TrackSamples& s, bool chain, bool morph,
                                double baseRatio, int parent)
{
    const std::string name = names_.unique(track.name);
    tinygltf::Node placed;
    placed.translation = s.translation.first();
    placed.rotation = s.rotation.first();
    placed.scale = s.scale.first();
    int placedIndex;
    int meshNode;
    tinygltf::Node leaf;
    leaf.name = name;
    leaf.mesh = mesh(track, morph, baseRatio);
    if (morph)
        leaf.weights = s.weights.first();
    if (chain) {
        placed.name = names_.unique(track.name + " (placement)");
        placedIndex = addNode(placed, parent);
        leaf.rotation = s.innerRotation.first();
        meshNode = addNode(leaf, placedIndex);
        animate(meshNode, "rotation", s.innerRotation, false);
    } else {
        leaf.translation = placed.translation;
        leaf.rotation = placed.rotation;
        leaf.scale = placed.scale;
        placedIndex = meshNode = addNode(leaf, parent);
    }
    animate(placedIndex, "translation", s.translation, false);
    animate(placedIndex, "rotation", s.rotation, false);
    animate(placedIndex, "scale", s.scale, false);
    if (morph)
        animate(meshNode, "weights", s.weights, false);
}

// Cylinders whose ratio of radii differs between nodes or frames share one
// mesh of their class: a cylinder's vertices are linear in the ratio, so one
// morph target with weight (ratio - base ratio) gives each exactly, where a
// mesh per ratio would store the class again for every proportion.
void ModelMaker::chooseMorphs(const MeshAnimation& animation)
{
    std::map<std::string, std::set<double>> ratios;
    std::map<std::string, double> first;
    for (const PieceTrack& track : animation.tracks()) {
        if (!track.shape.morphable())
            continue;
        UnitShape shape = track.shape;
        for (std::size_t f = 0; f < track.present.size(); ++f)
            if (track.present[f]) {
                ratios[shape.classKey()].insert(track.ratio[f]);
                first.emplace(shape.classKey(), track.ratio[f]);
            }
    }
    for (const auto& entry : ratios) {
        UnitShape base;
        base.kind = UnitShape::CYLINDER;
        MorphTarget target;
        for (const PieceTrack& track : animation.tracks())
            if (track.shape.classKey() == entry.first) {
                base = track.shape;
                break;
            }
        base.ratio = first[entry.first];
        if (entry.second.size() > 1 && morphTargetOf(base, target))
            morphBase_[entry.first] = base.ratio;
    }
}

void ModelMaker::addCamera(const MeshAnimation& animation, int root)
{
    const CapturedScene& lens = animation.lens();
    tinygltf::Camera camera;
    camera.type = "perspective";
    camera.name = "modeler view";
    camera.perspective.yfov = lens.yFovDeg * kDegToRad;
    camera.perspective.aspectRatio = lens.aspect;
    camera.perspective.znear = lens.zNear;
    camera.perspective.zfar = lens.zFar;
    model_.cameras.push_back(camera);
    Samples translation, rotation{4, {}};
    for (const FrameView& view : animation.views()) {
        const NodeTransform eye = rigidPlacement(view.modelFromCamera);
        translation.add(eye.translation);
        rotation.addRotation(eye.rotation);
    }
    tinygltf::Node eye;
    eye.name = names_.unique("modeler view");
    eye.camera = int(model_.cameras.size()) - 1;
    eye.translation = translation.first();
    eye.rotation = rotation.first();
    const int node = addNode(eye, root);
    animate(node, "translation", translation, false);
    animate(node, "rotation", rotation, false);
}

// The first frame's lights, colours and all; their directions follow the frames.
void ModelMaker::addLights(const MeshAnimation& animation, int root)
{
    const std::vector<SceneLight>& first = animation.views().front().lights;
    for (std::size_t i = 0; i < first.size(); ++i) {
        tinygltf::Light light;
        light.type = "directional";
        light.name = "light " + std::to_string(i + 1);
        double linear[3], brightest = 0;
        for (int k = 0; k < 3; ++k) {
            linear[k] = linearFromScreen(first[i].colour[k]);
            brightest = std::max(brightest, linear[k]);
        }
        // The colour is at most 1 in each channel; a brighter light (the
        // controls allow more than 1) gets the rest as its intensity.
        const double intensity = std::max(1.0, brightest);
        light.color = {linear[0] / intensity, linear[1] / intensity, linear[2] / intensity};
        light.intensity = intensity;
        model_.lights.push_back(light);

        Samples rotation{4, {}};
        for (const FrameView& view : animation.views()) {
            const SceneLight& l = i < view.lights.size() ? view.lights[i] : first[i];
            double q[4];
            rotationFromZ(l.towardLight, q);
            rotation.addRotation(q);
        }
        tinygltf::Node node;
        node.name = names_.unique(light.name);
        node.rotation = rotation.first();
        tinygltf::Value::Object reference;
        reference["light"] = tinygltf::Value(int(model_.lights.size()) - 1);
        node.extensions["KHR_lights_punctual"] = tinygltf::Value(reference);
        const int index = addNode(node, root);
        animate(index, "rotation", rotation, false);
    }
}

bool ModelMaker::build(const MeshAnimation& animation, double fps, std::string* error)
{
    frames_ = animation.frameCount();
    if (frames_ < 1) {
        if (error != nullptr)
            *error = "the range has no frames";
        return false;
    }
    if (frames_ > 1) {
        for (int k = 0; k < frames_; ++k) {
            const float t = frameKeyTime(k, fps);
            if (!std::isfinite(t) || (k > 0 && !(t > keyTimes_.back()))) {
                if (error != nullptr)
                    *error = "at " + std::to_string(fps) + " frames per second the frame times do not fit "
                             "32-bit floats in increasing order";
                return false;
            }
            keyTimes_.push_back(t);
        }
    }
    groundTexture_ = &animation.texture();
    model_.asset.version = "2.0";
    model_.asset.generator = "modeler-render";
    tinygltf::Node rootNode;
    rootNode.name = names_.unique("creature scene");
    model_.nodes.push_back(rootNode);
    const int root = 0;
    chooseMorphs(animation);
    for (const PieceTrack& track : animation.tracks())
        addTrack(track, root);
    addCamera(animation, root);
    addLights(animation, root);
    if (!animation_.channels.empty()) {
        animation_.name = "range";
        model_.animations.push_back(animation_);
    }
    tinygltf::Scene scene;
    scene.name = frames_ > 1 ? "range" : "pose";
    scene.nodes.push_back(root);
    model_.scenes.push_back(scene);
    model_.defaultScene = 0;
    builder_.finishBuffer();
    if (model_.buffers[0].data.empty())
        model_.buffers.clear();   // nothing to draw and no animation: a buffer may not be empty
    return true;
}

// A .glb: tinygltf makes the JSON of everything but the buffer, whose bytes
// go to the file as they are, with no copy of them in between. False only
// when the data cannot be made; a failed write shows at the file's commit.
bool writeBinary(tinygltf::Model& model, AtomicFile& file, std::string* error)
{
    std::vector<tinygltf::Buffer> buffers;
    buffers.swap(model.buffers);
    std::ostringstream out;
    tinygltf::TinyGLTF writer;
    std::string noUri;   // the image is in the buffer: nothing to encode
    writer.SetImageWriter(embedPreparedImage, &noUri);
    const bool made = writer.WriteGltfSceneToStream(&model, out, false, false) && out;
    buffers.swap(model.buffers);
    static const std::vector<unsigned char> none;
    const std::vector<unsigned char>& data = model.buffers.empty() ? none : model.buffers[0].data;
    std::string json = out.str();
    while (!json.empty() && (json.back() == '\n' || json.back() == ' '))
        json.pop_back();
    if (!made || json.empty() || json.back() != '}')
        return fail(error, "the glTF data could not be made");
    if (!data.empty()) {
        json.pop_back();   // the buffer joins the top-level object
        json += ",\"buffers\":[{\"byteLength\":" + std::to_string(data.size()) + "}]}";
    }
    json.resize((json.size() + 3) / 4 * 4, ' ');   // chunks are 4-byte aligned; the buffer already is

    auto word = [](std::uint32_t v) {
        return std::string{char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
    };
    const std::uint64_t total = 12 + 8 + json.size() + (data.empty() ? 0 : 8 + data.size());
    if (total > 0xffffffffu)
        return fail(error, "the scene is too large for one .glb file (4 GiB)");
    const std::string head = "glTF" + word(2) + word(std::uint32_t(total)) + word(std::uint32_t(json.size()))
                             + "JSON";
    file.write(head.data(), head.size()) && file.write(json.data(), json.size());
    if (!data.empty()) {
        const std::string binHead = word(std::uint32_t(data.size())) + std::string("BIN\0", 4);
        file.write(binHead.data(), binHead.size()) && file.write(data.data(), data.size());
    }
    return true;
}

bool writeModel(tinygltf::Model& model, const std::string& imageUri, const std::string& path, bool binary,
                std::string* error)
{
    AtomicFile file;
    if (!file.open(path.c_str()))
        return fail(error, file.error());
    if (binary) {
        if (!writeBinary(model, file, error))
            return false;
    } else {
        std::ostringstream out;
        tinygltf::TinyGLTF writer;
        std::string uri = imageUri;
        writer.SetImageWriter(embedPreparedImage, &uri);
        if (!writer.WriteGltfSceneToStream(&model, out, true, false) || !out)
            return fail(error, "the glTF data could not be made");
        const std::string text = out.str();
        file.write(text.data(), text.size());
    }
    if (!file.commit())
        return fail(error, file.error());
    return true;
}

}  // namespace

float frameKeyTime(int frame, double fps)
{
    const double exact = double(frame) / fps;
    float t = float(exact);
    if (double(t) > exact)
        t = std::nextafter(t, -std::numeric_limits<float>::infinity());
    return t;
}

bool writeAnimatedGltf(const MeshAnimation& animation, double fps, const std::string& path, bool binary,
                       std::string* error)
{
    // The frames of a range written one file each reuse one buffer's pages:
    // fresh memory costs a page fault per page on every frame.
    thread_local std::vector<unsigned char> spare;
    tinygltf::Model model;
    std::string imageUri;
    ModelMaker maker(model, binary ? nullptr : &imageUri);
    spare.clear();
    model.buffers[0].data.swap(spare);
    const bool ok = maker.build(animation, fps, error) && writeModel(model, imageUri, path, binary, error);
    if (!model.buffers.empty())
        spare.swap(model.buffers[0].data);
    return ok;
}

bool writeGltf(const CapturedScene& scene, const std::string& path, bool binary, std::string* error)
{
    MeshAnimation one;
    one.addFrame(scene);
    return writeAnimatedGltf(one, 1, path, binary, error);
}

bool gltfFileLoads(const std::string& path, bool binary)
{
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    return binary ? loader.LoadBinaryFromFile(&model, &error, &warning, path)
                  : loader.LoadASCIIFromFile(&model, &error, &warning, path);
}
