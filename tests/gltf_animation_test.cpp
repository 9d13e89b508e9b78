// Animated glTF files: the animation evaluated at each frame's time (node
// channels, LINEAR and STEP, morph weights) holds the same world-space
// vertices and camera as the per-frame file of that frame; key times land on
// their frame; bad --fps values and failed writes of an animated file.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include "mesh/GltfWriter.h"
#include "mesh/KeyReduction.h"
#include "base/DrawChoices.h"
#include "mesh/MeshAnimation.h"
#include "mesh/NodeChain.h"
#include "mesh/Tessellation.h"

#include <tiny_gltf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

typedef std::array<double, 3> Point;

// What a file shows at one time: every visible mesh node's world-space
// vertices by node name, and the camera's placement.
struct Shown {
    std::map<std::string, std::vector<Point>> meshes;
    std::map<std::string, GlMatrix> worlds;               // each shown mesh node's placement
    std::map<std::string, std::vector<Point>> locals;     // its vertices before the placement
    GlMatrix camera;
    bool hasCamera = false;
};

std::vector<float> readFloats(const tinygltf::Model& model, int accessorIndex)
{
    const tinygltf::Accessor& accessor = model.accessors[std::size_t(accessorIndex)];
    const tinygltf::BufferView& view = model.bufferViews[std::size_t(accessor.bufferView)];
    const unsigned char* data = model.buffers[std::size_t(view.buffer)].data.data() + view.byteOffset
                                + accessor.byteOffset;
    const std::size_t components = std::size_t(tinygltf::GetNumComponentsInType(std::uint32_t(accessor.type)));
    std::vector<float> values(accessor.count * components);
    std::memcpy(values.data(), data, values.size() * sizeof(float));
    return values;
}

struct Trs {
    double t[3] = {0, 0, 0}, r[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
    std::vector<double> weights;
};

// Spherical interpolation the short way, as glTF asks for rotations.
void slerp(const float* a, const float* b, double u, double* out)
{
    double d = 0;
    for (int k = 0; k < 4; ++k)
        d += double(a[k]) * double(b[k]);
    const double sign = d < 0 ? -1 : 1;
    d = std::fabs(d);
    double wa = 1 - u, wb = u;
    if (d < 1 - 1e-9) {
        const double angle = std::acos(d);
        wa = std::sin((1 - u) * angle) / std::sin(angle);
        wb = std::sin(u * angle) / std::sin(angle);
    }
    double norm = 0;
    for (int k = 0; k < 4; ++k) {
        out[k] = wa * a[k] + sign * wb * b[k];
        norm += out[k] * out[k];
    }
    for (int k = 0; k < 4; ++k)
        out[k] /= std::sqrt(norm);
}

// The value of a sampler at time t: before the first key the first value,
// after the last the last, else the key at or before t (STEP) or the mix
// of it and the next (LINEAR).
std::vector<double> sample(const tinygltf::Model& model, const tinygltf::AnimationSampler& sampler, double t,
                           int components, bool rotation)
{
    const std::vector<float> times = readFloats(model, sampler.input);
    const std::vector<float> values = readFloats(model, sampler.output);
    const std::size_t n = std::size_t(components);
    std::size_t i = 0;
    while (i + 1 < times.size() && double(times[i + 1]) <= t)
        ++i;
    std::vector<double> out(n);
    const bool between = i + 1 < times.size() && t > double(times[i]) && sampler.interpolation != "STEP";
    if (!between) {
        for (std::size_t k = 0; k < n; ++k)
            out[k] = values[i * n + k];
        return out;
    }
    const double u = (t - double(times[i])) / (double(times[i + 1]) - double(times[i]));
    if (rotation) {
        slerp(&values[i * n], &values[(i + 1) * n], u, out.data());
        return out;
    }
    for (std::size_t k = 0; k < n; ++k)
        out[k] = (1 - u) * values[i * n + k] + u * values[(i + 1) * n + k];
    return out;
}

// Evaluates the file at time t (negative: no animation at all).
Shown evaluate(const tinygltf::Model& model, double t)
{
    std::vector<Trs> local(model.nodes.size());
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        const tinygltf::Node& node = model.nodes[i];
        EXPECT_TRUE(node.matrix.empty());
        for (std::size_t k = 0; k < node.translation.size(); ++k)
            local[i].t[k] = node.translation[k];
        for (std::size_t k = 0; k < node.rotation.size(); ++k)
            local[i].r[k] = node.rotation[k];
        for (std::size_t k = 0; k < node.scale.size(); ++k)
            local[i].s[k] = node.scale[k];
        local[i].weights = node.weights;
        if (local[i].weights.empty() && node.mesh >= 0)
            local[i].weights = model.meshes[std::size_t(node.mesh)].weights;
    }
    if (t >= 0)
        for (const tinygltf::Animation& animation : model.animations)
            for (const tinygltf::AnimationChannel& channel : animation.channels) {
                const tinygltf::AnimationSampler& sampler = animation.samplers[std::size_t(channel.sampler)];
                Trs& node = local[std::size_t(channel.target_node)];
                const std::string& path = channel.target_path;
                if (path == "weights") {
                    node.weights = sample(model, sampler, t, int(node.weights.size()), false);
                    continue;
                }
                const int components = path == "rotation" ? 4 : 3;
                const std::vector<double> v = sample(model, sampler, t, components, path == "rotation");
                double* target = path == "translation" ? node.t : path == "rotation" ? node.r : node.s;
                for (int k = 0; k < components; ++k)
                    target[k] = v[std::size_t(k)];
            }

    Shown shown;
    std::function<void(int, const GlMatrix&)> visit = [&](int index, const GlMatrix& parent) {
        const tinygltf::Node& node = model.nodes[std::size_t(index)];
        NodeTransform trs;
        std::copy(local[std::size_t(index)].t, local[std::size_t(index)].t + 3, trs.translation);
        std::copy(local[std::size_t(index)].r, local[std::size_t(index)].r + 4, trs.rotation);
        std::copy(local[std::size_t(index)].s, local[std::size_t(index)].s + 3, trs.scale);
        const GlMatrix world = parent * nodeMatrix(trs);
        if (node.camera >= 0) {
            shown.camera = world;
            shown.hasCamera = true;
        }
        if (node.mesh >= 0 && std::fabs(world.determinant3()) > 1e-30) {   // scale 0: hidden
            const tinygltf::Primitive& primitive = model.meshes[std::size_t(node.mesh)].primitives[0];
            std::vector<float> positions = readFloats(model, primitive.attributes.at("POSITION"));
            for (std::size_t m = 0; m < primitive.targets.size(); ++m) {
                const std::vector<float> delta = readFloats(model, primitive.targets[m].at("POSITION"));
                const double w = local[std::size_t(index)].weights.at(m);
                for (std::size_t i = 0; i < positions.size(); ++i)
                    positions[i] = float(double(positions[i]) + w * double(delta[i]));
            }
            std::vector<Point>& out = shown.meshes[node.name];
            EXPECT_TRUE(out.empty()) << "two nodes named '" << node.name << "'";
            shown.worlds[node.name] = world;
            for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
                const double p[3] = {positions[i], positions[i + 1], positions[i + 2]};
                Point q;
                world.transformPoint(p, q.data());
                out.push_back(q);
                shown.locals[node.name].push_back({p[0], p[1], p[2]});
            }
        }
        for (int child : node.children)
            visit(child, world);
    };
    for (int root : model.scenes[std::size_t(model.defaultScene)].nodes)
        visit(root, GlMatrix());
    return shown;
}

tinygltf::Model load(const std::string& path)
{
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    const bool binary = path.size() > 4 && path.substr(path.size() - 4) == ".glb";
    const bool ok = binary ? loader.LoadBinaryFromFile(&model, &error, &warning, path)
                           : loader.LoadASCIIFromFile(&model, &error, &warning, path);
    EXPECT_TRUE(ok) << path << ": " << error;
    return model;
}

// The largest distance between the two files' vertices, node by node; both
// must show the same nodes with the same vertex counts.
double largestDifference(const Shown& a, const Shown& b)
{
    EXPECT_EQ(a.meshes.size(), b.meshes.size());
    double largest = 0;
    for (const auto& entry : a.meshes) {
        const auto other = b.meshes.find(entry.first);
        if (other == b.meshes.end()) {
            ADD_FAILURE() << "'" << entry.first << "' is shown by one file only";
            continue;
        }
        EXPECT_EQ(entry.second.size(), other->second.size()) << entry.first;
        for (std::size_t i = 0; i < std::min(entry.second.size(), other->second.size()); ++i)
            for (int k = 0; k < 3; ++k)
                largest = std::max(largest, std::fabs(entry.second[i][std::size_t(k)]
                                                       - other->second[i][std::size_t(k)]));
    }
    EXPECT_TRUE(a.hasCamera && b.hasCamera);
    for (int i = 0; i < 16; ++i)
        largest = std::max(largest, std::fabs(a.camera.m[i] - b.camera.m[i]));
    return largest;
}

// Every frame of the animated file, evaluated at k / fps in double and in
// single precision, against frame k's own file.
void expectFramesMatch(const tinygltf::Model& animated, const std::vector<std::string>& frameFiles, double fps)
{
    ASSERT_FALSE(frameFiles.empty());
    if (frameFiles.size() > 1) {
        ASSERT_EQ(animated.animations.size(), 1u);
    }
    for (std::size_t k = 0; k < frameFiles.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const Shown expected = evaluate(load(frameFiles[k]), -1);
        for (const double t : {double(k) / fps, double(float(double(k) / fps))})
            EXPECT_LE(largestDifference(evaluate(animated, t), expected), 1e-4) << "at t = " << t;
    }
}

ProgramRun runRender(const std::vector<std::string>& args, long maxFileBytes = 1L << 40)
{
    ProgramOptions options;
    options.folder = MODELER_SOURCE_DIR;
    options.fileSizeLimit = maxFileBytes;
    return runProgram(MODELER_RENDER_PATH, args, options);
}

struct RangeCase {
    const char* name;
    std::vector<std::string> range;
    int frames;
    double fps;          // 0: the default
    const char* extension;
};

}  // namespace

// The ranges a user animates: a slice of the flight, a turntable with a
// position file, the keys example; frame numbers in the per-frame names
// are fly frames for the flight and indices otherwise.
TEST(AnimatedGltf, EveryFrameOfTheAnimationIsThatFramesOwnFile)
{
    const std::string keys = std::string(MODELER_SOURCE_DIR) + "/examples/keys/";
    const RangeCase cases[] = {
        {"flight slice", {"--fly", "60", "--frames", "10"}, 10, 0, "glb"},
        {"turntable with a position file at 30 fps", {"--turntable", "12", "--pos", keys + "turn.pos"}, 12, 30,
         "gltf"},
        {"keys example", {"--keys", keys + "wave.keys"}, 25, 0, "glb"},
        {"keys example at 24 fps, low quality", {"--keys", keys + "wave.keys", "--quality", "low"}, 25, 24, "glb"},
        {"walk range across frame 30", {"--walk", "26", "--frames", "8"}, 8, 0, "glb"},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        std::vector<std::string> animatedArgs = c.range, frameArgs = c.range;
        const std::string animated = out.path(std::string("range.") + c.extension);
        animatedArgs.insert(animatedArgs.end(), {"-o", animated});
        if (c.fps > 0)
            animatedArgs.insert(animatedArgs.end(), {"--fps", std::to_string(c.fps)});
        frameArgs.insert(frameArgs.end(), {"-o", out.path("frame%03d.glb")});
        ProgramRun run = runRender(animatedArgs);
        ASSERT_EQ(run.status, 0) << run.errorText;
        run = runRender(frameArgs);
        ASSERT_EQ(run.status, 0) << run.errorText;
        // The flight's and the walk's files carry their own frame numbers.
        const int firstNumber = c.range[0] == "--fly" ? 60 : c.range[0] == "--walk" ? 26 : 0;
        std::vector<std::string> frames;
        for (int k = 0; k < c.frames; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "frame%03d.glb", firstNumber + k);
            frames.push_back(out.path(name));
        }
        const tinygltf::Model model = load(animated);
        std::set<std::string> names;   // every node named, no name twice
        for (const tinygltf::Node& node : model.nodes) {
            EXPECT_FALSE(node.name.empty());
            EXPECT_TRUE(names.insert(node.name).second) << node.name;
        }
        EXPECT_EQ(model.lights.size(), 2u);
        EXPECT_TRUE(model.extensionsRequired.empty());
        expectFramesMatch(model, frames, c.fps > 0 ? c.fps : 40);
        // Past the last key the last frame holds.
        EXPECT_LE(largestDifference(evaluate(model, 1e6), evaluate(load(frames.back()), -1)), 1e-4);
    }
}

// A quaternion part of the way from `a` to `b`, the short way.
void slerpDouble(const double* a, const double* b, double u, double* out)
{
    const float fa[4] = {float(a[0]), float(a[1]), float(a[2]), float(a[3])};
    const float fb[4] = {float(b[0]), float(b[1]), float(b[2]), float(b[3])};
    slerp(fa, fb, u, out);
}

// Where a decomposition continued from key `a` puts a piece halfway to key
// `b`: both placements split into node chains, the second continuing the
// first, each part interpolated as a viewer does, then composed.
GlMatrix continuedMidpoint(const GlMatrix& a, const GlMatrix& b)
{
    const NodeChain from = splitPlacement(a);
    const NodeChain to = splitPlacement(b, &from);
    NodeChain middle;
    for (int k = 0; k < 3; ++k) {
        middle.outer.translation[k] = (from.outer.translation[k] + to.outer.translation[k]) / 2;
        middle.outer.scale[k] = (from.outer.scale[k] + to.outer.scale[k]) / 2;
    }
    slerpDouble(from.outer.rotation, to.outer.rotation, 0.5, middle.outer.rotation);
    slerpDouble(from.inner.rotation, to.inner.rotation, 0.5, middle.inner.rotation);
    return chainMatrix(middle);
}

// Between two keys, as a viewer plays the file at its own rate: at the
// midpoint of every pair of keys every vertex lies within half the distance
// it moves between the keys (plus 1e-3) of the midpoint of its two key
// positions; or, for a piece that really turns by tens of degrees in one
// frame or whose scales are (nearly) equal, so that the chord is no guide,
// within 1e-3 of where a decomposition continued from the first key puts
// it. A piece whose rotations jumped the long way round between keys (a
// decomposition's signs chosen afresh at each key) lands far from both.
double worstMidpointExcess(const tinygltf::Model& model, int keys, double fps, std::string* where)
{
    double worst = -1;
    Shown before = evaluate(model, 0);
    for (int k = 0; k + 1 < keys; ++k) {
        const Shown after = evaluate(model, double(k + 1) / fps);
        const Shown middle = evaluate(model, (k + 0.5) / fps);
        for (const auto& [name, points] : middle.meshes) {
            const auto a = before.meshes.find(name);
            const auto b = after.meshes.find(name);
            if (a == before.meshes.end() || b == after.meshes.end())
                continue;   // shown at one key only
            const GlMatrix continued = continuedMidpoint(before.worlds.at(name), after.worlds.at(name));
            const std::vector<Point>& la = before.locals.at(name);
            const std::vector<Point>& lb = after.locals.at(name);
            for (std::size_t i = 0; i < points.size(); ++i) {
                double moved = 0, off = 0;
                for (std::size_t c = 0; c < 3; ++c) {
                    const double from = a->second[i][c], to = b->second[i][c];
                    moved += (to - from) * (to - from);
                    off += (points[i][c] - (from + to) / 2) * (points[i][c] - (from + to) / 2);
                }
                double excess = std::sqrt(off) - std::sqrt(moved) / 2 - 1e-3;
                if (excess > 0) {   // the continued decomposition's place, the morph halfway
                    const double local[3] = {(la[i][0] + lb[i][0]) / 2, (la[i][1] + lb[i][1]) / 2,
                                             (la[i][2] + lb[i][2]) / 2};
                    double reference[3], apart = 0;
                    continued.transformPoint(local, reference);
                    for (std::size_t c = 0; c < 3; ++c)
                        apart += (points[i][c] - reference[c]) * (points[i][c] - reference[c]);
                    excess = std::min(excess, std::sqrt(apart) - 1e-3);
                }
                if (excess > worst) {
                    worst = excess;
                    *where = "'" + name + "' vertex " + std::to_string(i) + " between keys " + std::to_string(k)
                             + " and " + std::to_string(k + 1);
                }
            }
        }
        before = after;
    }
    return worst;
}

TEST(AnimatedGltf, BetweenKeysEveryVertexMovesAlongItsWay)
{
    const std::string keys = std::string(MODELER_SOURCE_DIR) + "/examples/keys/";
    const RangeCase cases[] = {
        {"the whole flight", {"--fly", "0", "--frames", "189"}, 189, 0, "glb"},
        {"a walk range", {"--walk", "20", "--frames", "60"}, 60, 0, "glb"},
        {"a turntable with a position file", {"--turntable", "12", "--pos", keys + "turn.pos"}, 12, 30, "glb"},
        {"the keys example", {"--keys", keys + "wave.keys"}, 25, 0, "glb"},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        std::vector<std::string> args = c.range;
        args.insert(args.end(), {"-q", "-o", out.path("range.glb")});
        if (c.fps > 0)
            args.insert(args.end(), {"--fps", std::to_string(c.fps)});
        const ProgramRun run = runRender(args);
        ASSERT_EQ(run.status, 0) << run.errorText;
        std::string where;
        EXPECT_LE(worstMidpointExcess(load(out.path("range.glb")), c.frames, c.fps > 0 ? c.fps : 40, &where), 0)
            << where;
    }
}

// Keys that interpolation reproduces are left out, and only those: a
// straight run keeps its ends, a bend keeps its corner, a held STEP value
// keeps the key where it changes, a steady turn keeps its ends; a change
// above the tolerance anywhere in a stretch keeps a key there.
TEST(AnimatedGltf, KeysThatInterpolationReproducesAreLeftOut)
{
    const std::vector<float> times = {0, 0.25f, 0.5f, 0.75f, 1, 1.25f};
    EXPECT_EQ(keysToKeep(times, {0, 1, 2, 3, 4, 5}, 1, KeyBlend::LINEAR, 1e-6),
              (std::vector<std::size_t>{0, 5}));
    EXPECT_EQ(keysToKeep(times, {0, 1, 2, 3, 2, 1}, 1, KeyBlend::LINEAR, 1e-6),
              (std::vector<std::size_t>{0, 3, 5}));
    EXPECT_EQ(keysToKeep(times, {0, 1, 2, 3.0001f, 4, 5}, 1, KeyBlend::LINEAR, 1e-6),
              (std::vector<std::size_t>{0, 2, 3, 4, 5}));   // 4 is 5e-5 off the line from 3 to 5
    EXPECT_EQ(keysToKeep(times, {1, 1, 1, 0, 0, 0}, 1, KeyBlend::STEP, 1e-6), (std::vector<std::size_t>{0, 3, 5}));
    std::vector<float> turn;   // a quarter turn about z in equal steps: slerp reproduces it
    for (int k = 0; k < 6; ++k) {
        const double half = 0.5 * (kPiF / 2) * k / 5;
        turn.insert(turn.end(), {0, 0, float(std::sin(half)), float(std::cos(half))});
    }
    EXPECT_EQ(keysToKeep(times, turn, 4, KeyBlend::SLERP, 1e-6), (std::vector<std::size_t>{0, 5}));
    EXPECT_EQ(keysToKeep(times, turn, 4, KeyBlend::LINEAR, 1e-6).size(), 6u);   // a straight mix cuts the arc
}

// Pieces that change in ways a node transform alone cannot follow: a
// cylinder whose radii change in different ratios (a morph weight), a wing
// sheared differently in every frame (a node chain), a mirrored sphere, a
// piece missing from one frame (hidden by a STEP scale).
TEST(AnimatedGltf, MorphWeightsChainsMirrorsAndHiddenPiecesMatchEachFrame)
{
    TempDir out;
    MeshAnimation animation;
    std::vector<std::string> frames;
    const double fps = 7;   // 1/7 is no float: key times must still land on their frames
    for (int k = 0; k < 4; ++k) {
        CapturedScene scene;
        MeshPiece cone;
        cone.name = "tail";
        cone.colour[0] = 0.5f;
        const double base = 0.4 + 0.1 * k, top = 0.1 + 0.15 * k * k, height = 1 + 0.2 * k;
        cone.shape = {ShapeKind::CYLINDER, 10, {height, base, top}};
        cone.mesh = tessellateCylinder(height, base, top, 10);
        cone.modelFromLocal.m[12] = k;
        scene.pieces.push_back(cone);

        MeshPiece wing;
        wing.name = "wing";
        const double corners[9] = {0, 0, 0, 1.0 + k, 0.2 * k, 0, 0.3, 1, 0.1 * k};
        wing.shape = {ShapeKind::TRIANGLE, 0, {}};
        std::copy(corners, corners + 9, wing.shape.size);
        wing.mesh = tessellateTriangle(corners);
        const double shear[16] = {1, 0.3 * k, 0, 0, 0, 1, 0.5, 0, 0, 0, 2, 0, 1, 2, 3, 1};
        wing.modelFromLocal = GlMatrix::fromColumnMajor(shear);
        scene.pieces.push_back(wing);

        MeshPiece eye;
        eye.name = "eye";
        eye.shape = {ShapeKind::SPHERE, 8, {0.3}};
        eye.mesh = tessellateSphere(0.3, 8);
        const double mirror[16] = {-1, 0, 0, 0, 0, 0.5 + k, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
        eye.modelFromLocal = GlMatrix::fromColumnMajor(mirror);
        if (k != 2)
            scene.pieces.push_back(eye);
        scene.modelFromCamera.m[14] = 10 + k;

        animation.addFrame(scene);
        frames.push_back(out.path("frame" + std::to_string(k) + ".glb"));
        std::string error;
        ASSERT_TRUE(writeGltf(scene, frames.back(), true, &error)) << error;
    }
    std::string error;
    ASSERT_TRUE(writeAnimatedGltf(animation, fps, out.path("range.glb"), true, &error)) << error;
    const tinygltf::Model model = load(out.path("range.glb"));
    std::set<std::string> paths, interpolations;
    for (const tinygltf::AnimationChannel& channel : model.animations.at(0).channels) {
        paths.insert(channel.target_path);
        interpolations.insert(model.animations[0].samplers[std::size_t(channel.sampler)].interpolation);
    }
    EXPECT_EQ(paths, (std::set<std::string>{"translation", "rotation", "scale", "weights"}));
    EXPECT_EQ(interpolations, (std::set<std::string>{"LINEAR", "STEP"}));
    expectFramesMatch(model, frames, fps);
}

// The lights: each node's -z is the direction the light travels (away from
// `towardLight`); colours linear, a channel above 1 becomes the intensity.
TEST(AnimatedGltf, LightsAimedAndColouredAsDrawn)
{
    TempDir out;
    CapturedScene scene;
    SceneLight a, b;
    const double toward[2][3] = {{0.6, 0.8, 0}, {0, 0, -1}};
    std::copy(toward[0], toward[0] + 3, a.towardLight);
    std::copy(toward[1], toward[1] + 3, b.towardLight);
    a.colour[0] = 0.5f;
    b.colour[1] = 2;
    scene.lights = {a, b};
    std::string error;
    ASSERT_TRUE(writeGltf(scene, out.path("lit.glb"), true, &error)) << error;
    const tinygltf::Model model = load(out.path("lit.glb"));
    ASSERT_EQ(model.lights.size(), 2u);
    EXPECT_NEAR(model.lights[0].color[0], 0.214, 5e-4);
    EXPECT_NEAR(model.lights[0].intensity, 1, 1e-12);
    EXPECT_NEAR(model.lights[1].color[1] * model.lights[1].intensity, std::pow((2 + 0.055) / 1.055, 2.4), 1e-9);
    EXPECT_LE(model.lights[1].color[1], 1.0);
    int found = 0;
    for (const tinygltf::Node& node : model.nodes) {
        const auto light = node.extensions.find("KHR_lights_punctual");
        if (light == node.extensions.end())
            continue;
        const int index = light->second.Get("light").GetNumberAsInt();
        NodeTransform trs;
        std::copy(node.rotation.begin(), node.rotation.end(), trs.rotation);
        const double z[3] = {0, 0, 1};
        double turned[3];
        nodeMatrix(trs).transformVector(z, turned);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(turned[k], toward[index][k], 1e-6) << index;   // stored as floats
        ++found;
    }
    EXPECT_EQ(found, 2);
    EXPECT_EQ(model.extensionsUsed, std::vector<std::string>{"KHR_lights_punctual"});
    EXPECT_TRUE(model.extensionsRequired.empty());
}

// Key k is stored at or before k / fps and after key k - 1: a viewer that
// evaluates at k / fps, rounded to a float or not, is never before key k,
// which matters most for STEP.
TEST(AnimatedGltf, KeyTimesLandOnTheirFrame)
{
    int roundedUp = 0;   // frames where plain rounding would store a later time
    for (const double fps : {40.0, 30.0, 24.0, 7.0, 29.97, 0.3, 1e6}) {
        float previous = -1;
        for (int k = 0; k < 100000; k += (k < 1000 ? 1 : 97)) {
            const double exact = double(k) / fps;
            const float key = frameKeyTime(k, fps);
            ASSERT_LE(double(key), exact) << fps << " " << k;
            ASSERT_LE(key, float(exact)) << fps << " " << k;
            ASSERT_GT(key, previous) << fps << " " << k;
            ASSERT_LT(exact - double(key), 1e-6 * std::max(1.0, exact)) << fps << " " << k;
            roundedUp += double(float(exact)) > exact;
            previous = key;
        }
    }
    EXPECT_GT(roundedUp, 0);   // the case this guards against does occur
}

// Bad --fps values are usage errors: status 2, one message, nothing written.
TEST(AnimatedGltf, BadFramesPerSecondIsAUsageError)
{
    for (const char* fps : {"0", "-3", "abc", "nan", "inf", "-0", ""}) {
        SCOPED_TRACE(std::string("--fps '") + fps + "'");
        TempDir out;
        const ProgramRun run = runRender({"--fly", "0", "--frames", "3", "--fps", fps, "-o", out.path("fly.glb")});
        expectUsageErrorWritingNothing(run, "--fps", out.dir());
    }
}

// An animated file that cannot be written: one message, status 1, nothing
// left in the folder (not even a temporary file).
TEST(AnimatedGltf, FailedWriteLeavesNothing)
{
    struct Case { const char* name; const char* output; long maxFileBytes; const char* messagePart; };
    const Case cases[] = {
        {"missing folder", "missing/fly.glb", 1L << 40, "does not exist"},
        {"disk full in a .glb", "fly.glb", 256 * 1024, "File too large"},
        {"disk full in a .gltf", "fly.gltf", 256 * 1024, "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        const ProgramRun run =
            runRender({"--fly", "0", "--frames", "5", "-q", "-o", out.path(c.output)}, c.maxFileBytes);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(splitLines(run.errorText).size(), 1u) << run.errorText;
        EXPECT_NE(run.errorText.find(c.messagePart), std::string::npos) << run.errorText;
        EXPECT_TRUE(listFolder(out.dir()).empty());
    }
}

// Options an animated file cannot combine with are usage errors too.
TEST(AnimatedGltf, PerFrameOnlyOptionsAreUsageErrors)
{
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--jobs", "2"}, {"--shard", "0/2"}, {"--resume"}}) {
        SCOPED_TRACE(extra[0]);
        TempDir out;
        std::vector<std::string> args = {"--fly", "0", "--frames", "3", "-o", out.path("fly.glb")};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramRun run = runRender(args);
        EXPECT_EQ(run.status, 2) << run.errorText;
        EXPECT_TRUE(listFolder(out.dir()).empty());
    }
}
