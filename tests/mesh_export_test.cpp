// Mesh export: the captured tessellation against what GL receives (feedback
// mode), node placement, the creature's capture in model space with its part
// names, and failed writes of the renderer's mesh outputs.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include "app/ModelerApplication.h"
#include "creature/CreatureView.h"
#include "draw/DrawSettings.h"
#include "draw/Primitives.h"
#include "mesh/MeshCapture.h"
#include "mesh/NodeChain.h"
#include "mesh/Placement.h"
#include "mesh/Tessellation.h"
#include "mesh/UnitShape.h"
#include "view/Camera.h"

#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

typedef std::array<double, 3> Point;
typedef std::array<Point, 3> Triangle;

// The test's viewport, in pixels per side. Large, because GL reports window
// coordinates to a fixed fraction of a pixel: on 4096 pixels that fraction
// is far below 1e-5 of the unit cube.
const int kViewportSide = 4096;

// Runs `draw` in GL_FEEDBACK mode and returns the triangles GL rasterises,
// in normalised device coordinates.
std::vector<Triangle> feedbackTriangles(const std::function<void()>& draw)
{
    static std::vector<GLfloat> buffer(1 << 22);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const int used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflow";
    std::vector<Triangle> triangles;
    for (int i = 0; i < used;) {
        const GLfloat token = buffer[std::size_t(i++)];
        EXPECT_EQ(token, GLfloat(GL_POLYGON_TOKEN));
        if (token != GL_POLYGON_TOKEN)
            break;
        const int count = int(buffer[std::size_t(i++)]);
        EXPECT_EQ(count, 3);
        std::vector<Point> corners;
        for (int k = 0; k < count; ++k, i += 3) {
            const GLfloat* v = &buffer[std::size_t(i)];
            const double half = kViewportSide / 2.0;   // window to device coordinates
            corners.push_back({v[0] / half - 1.0, v[1] / half - 1.0, 2.0 * v[2] - 1.0});
        }
        if (count == 3)
            triangles.push_back({corners[0], corners[1], corners[2]});
    }
    return triangles;
}

bool near(const Point& a, const Point& b, double tolerance)
{
    return std::fabs(a[0] - b[0]) <= tolerance && std::fabs(a[1] - b[1]) <= tolerance
           && std::fabs(a[2] - b[2]) <= tolerance;
}

bool degenerate(const Triangle& t)
{
    return near(t[0], t[1], 1e-6) || near(t[1], t[2], 1e-6) || near(t[0], t[2], 1e-6);
}

// The same triangle: equal corners in the same turning order (either start).
bool sameTriangle(const Triangle& a, const Triangle& b, double tolerance)
{
    for (int shift = 0; shift < 3; ++shift)
        if (near(a[0], b[std::size_t(shift)], tolerance) && near(a[1], b[std::size_t((shift + 1) % 3)], tolerance)
            && near(a[2], b[std::size_t((shift + 2) % 3)], tolerance))
            return true;
    return false;
}

// A captured piece's triangles in model space as a glTF file holds them: the
// unit shape's tessellation under the node chain the writer makes. glTF
// turns the winding where a node's determinant is negative.
std::vector<Triangle> placedTriangles(const MeshPiece& piece)
{
    const UnitShape unit = unitShapeOf(piece);
    EXPECT_NE(unit.kind, UnitShape::MESH);   // every primitive has a shared unit form
    const LocalMesh mesh = tessellateUnitShape(unit);
    const GlMatrix node = chainMatrix(splitPlacement(unit.modelFromUnit));
    const bool turned = node.determinant3() < 0;
    std::vector<Triangle> triangles;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        Triangle triangle;
        for (std::size_t k = 0; k < 3; ++k) {
            const float* p = &mesh.positions[3 * mesh.indices[t + k]];
            const double local[3] = {p[0], p[1], p[2]};
            double out[3];
            node.transformPoint(local, out);
            triangle[k] = {out[0], out[1], out[2]};
        }
        if (turned)
            std::swap(triangle[1], triangle[2]);
        triangles.push_back(triangle);
    }
    return triangles;
}

void resetDrawSettings()
{
    DrawSettings& s = DrawSettings::instance();
    s.renderMode = NORMAL;
    s.quality = MEDIUM;
    s.partName = nullptr;
    s.sink = nullptr;
}

struct PrimitiveCase {
    const char* name;
    std::function<void()> emit;
};

struct QualityCase { const char* name; Quality quality; };

const PrimitiveCase kPrimitives[] = {
    {"Sphere", [] { emitSphere(1.5); }},
    {"Cylinder", [] { emitCylinder(1.2, 0.5, 0.5); }},
    {"TaperedCylinder", [] { emitCylinder(1.35, 0.35, 0.25); }},
    {"ConeTipUp", [] { emitCylinder(0.4, 0.2, 0); }},
    {"ConeTipDown", [] { emitCylinder(1, 0, 0.2); }},
    {"Triangle", [] { emitTriangle(0.3, 0, 0, -1, 0, 0, 0, 0.22, 0.11); }},
};
const QualityCase kQualities[] = {{"High", HIGH}, {"Medium", MEDIUM}, {"Low", LOW}, {"Poor", POOR}};

// Placements of the primitive, all inside the unit cube: a rotation with a
// uniform scale (kept as a node transform), an uneven scale before a
// rotation (shears: baked into the vertices), and a mirror image.
const char* const kPlacementNames[] = {"Rigid", "Shearing", "Mirrored"};
void applyPlacement(int placement)
{
    glRotated(35, 1, 0.5, 0.2);
    if (placement == 1)
        glScaled(0.25, 0.45, 0.3);
    else if (placement == 2)
        glScaled(-0.3, 0.3, 0.3);
    else
        glScaled(0.3, 0.3, 0.3);
    glTranslated(0, 0, -0.5);
}

}  // namespace

class TessellationVersusGl : public GlTest, public ::testing::WithParamInterface<int> {   // the primitive
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        resetDrawSettings();
        glViewport(0, 0, kViewportSide, kViewportSide);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
};

// Every triangle GL rasterises is one the capture holds, corners within
// 1e-5 and in the same turning order (so the same side faces front), and the
// capture holds no other; at every quality and under every placement. Under
// a mirror image the capture turns the other way: it keeps the outside in
// front, where GL would show the inside.
TEST_P(TessellationVersusGl, CaptureHoldsExactlyTheTrianglesGlDraws)
{
    const PrimitiveCase& primitive = kPrimitives[GetParam()];
    for (const QualityCase& quality : kQualities)
        for (int placement = 0; placement < 3; ++placement) {
            SCOPED_TRACE(std::string(quality.name) + " " + kPlacementNames[placement]);
            setQuality(quality.quality);
            glLoadIdentity();
            applyPlacement(placement);

            const std::vector<Triangle> drawn = feedbackTriangles(primitive.emit);
            MeshCapture capture{GlMatrix()};
            {
                SinkInstaller installed(&capture);
                primitive.emit();
            }
            ASSERT_EQ(capture.scene().pieces.size(), 1u);
            const std::vector<Triangle> captured = placedTriangles(capture.scene().pieces[0]);

            std::vector<bool> used(captured.size(), false);
            int drawnWithArea = 0;
            for (Triangle t : drawn) {
                if (degenerate(t))
                    continue;   // the quad strips' collapsed halves at poles and tips
                if (placement == 2)
                    std::swap(t[1], t[2]);
                ++drawnWithArea;
                bool found = false;
                for (std::size_t k = 0; k < captured.size() && !found; ++k)
                    if (!used[k] && sameTriangle(t, captured[k], 1e-5))
                        used[k] = found = true;
                ASSERT_TRUE(found) << "GL drew a triangle the capture lacks, first corner (" << t[0][0] << ", "
                                   << t[0][1] << ", " << t[0][2] << ")";
            }
            EXPECT_EQ(drawnWithArea, int(captured.size()));
        }
}

INSTANTIATE_TEST_SUITE_P(Primitives, TessellationVersusGl, ::testing::Range(0, int(std::size(kPrimitives))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kPrimitives[info.param].name);
                         });

// Normals say which side is the outside; front faces must agree with them
// after placement too, or viewers that cull back faces show the inside.
TEST(MeshPlacement, FrontFacesAgreeWithNormalsUnderEveryPlacement)
{
    const double rigid[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    const double shear[16] = {1, 0.5, 0, 0, 0, 1, 0, 0, 0.3, 0, 0.7, 0, 0, 0, 0, 1};
    const double mirror[16] = {-1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const LocalMesh meshes[] = {tessellateSphere(1, 12), tessellateCylinder(1, 0.5, 0.2, 8),
                                tessellateCylinder(1, 0, 0.3, 8), tessellateTexturedBox(10, 0.2, 10)};
    for (const double* matrix : {rigid, shear, mirror})
        for (const LocalMesh& local : meshes) {
            MeshPiece piece;
            piece.modelFromLocal = GlMatrix::fromColumnMajor(matrix);
            piece.mesh = local;
            const LocalMesh mesh = transformMesh(local, piece.modelFromLocal);
            int facingOut = 0;
            for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
                const float* a = &mesh.positions[3 * mesh.indices[t]];
                const float* b = &mesh.positions[3 * mesh.indices[t + 1]];
                const float* c = &mesh.positions[3 * mesh.indices[t + 2]];
                const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
                double dot = 0;
                for (std::size_t k = 0; k < 3; ++k)
                    for (int axis = 0; axis < 3; ++axis)
                        dot += n[axis] * mesh.normals[3 * mesh.indices[t + k] + std::size_t(axis)];
                facingOut += dot > 0;
            }
            EXPECT_EQ(facingOut, int(mesh.indices.size() / 3));
            for (std::size_t i = 0; i < mesh.normals.size(); i += 3)
                ASSERT_NEAR(std::hypot(mesh.normals[i], mesh.normals[i + 1], mesh.normals[i + 2]), 1.0, 1e-6);
        }
}

TEST(MeshPlacement, NodeTransformOnlyForTranslationRotationAndPositiveScale)
{
    struct Case { const char* name; double m[16]; bool splits; };
    const double c = std::cos(0.6), s = std::sin(0.6);
    const Case cases[] = {
        {"rotation and scale", {2 * c, 2 * s, 0, 0, -3 * s, 3 * c, 0, 0, 0, 0, 0.5, 0, 4, -1, 2, 1}, true},
        {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true},
        {"shear", {1, 0, 0, 0, 0.4, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false},
        {"mirror", {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false},
        {"flattened", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NodeTransform node;
        const GlMatrix matrix = GlMatrix::fromColumnMajor(k.m);
        ASSERT_EQ(splitIntoTrs(matrix, node), k.splits);
        if (!k.splits)
            continue;
        const GlMatrix back = nodeMatrix(node);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(back.m[i], matrix.m[i], 1e-12) << i;
        EXPECT_NEAR(std::hypot(std::hypot(node.rotation[0], node.rotation[1]),
                               std::hypot(node.rotation[2], node.rotation[3])), 1.0, 1e-12);
    }
}

// Any invertible placement, or a flattened one, becomes two nodes whose
// product is the matrix; both rotations are unit quaternions, the inner
// node only turns, and a mirror image shows as a negative scale.
TEST(MeshPlacement, NodeChainReproducesShearUnevenScaleAndMirror)
{
    struct Case { const char* name; double m[16]; };
    const Case cases[] = {
        {"shear", {1, 0, 0, 0, 0.4, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}},
        {"uneven scale after a turn", {0.8, 0.36, 0, 0, -0.6, 1.2, 0.5, 0, 0.1, 0, 0.3, 0, 0, 0, -4, 1}},
        {"mirror", {-1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"sheared mirror", {0.2, 1, 0, 0, 1, 0.1, 0, 0, 0.3, 0, 0.7, 0, 5, 0, 0, 1}},
        {"flattened", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const GlMatrix matrix = GlMatrix::fromColumnMajor(k.m);
        const NodeChain chain = splitPlacement(matrix);
        const GlMatrix back = chainMatrix(chain);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(back.m[i], matrix.m[i], 1e-12) << i;
        for (const NodeTransform* node : {&chain.outer, &chain.inner})
            EXPECT_NEAR(std::hypot(std::hypot(node->rotation[0], node->rotation[1]),
                                   std::hypot(node->rotation[2], node->rotation[3])), 1.0, 1e-12);
        EXPECT_EQ(std::vector<double>(chain.inner.scale, chain.inner.scale + 3), std::vector<double>(3, 1.0));
        EXPECT_EQ(std::vector<double>(chain.inner.translation, chain.inner.translation + 3),
                  std::vector<double>(3, 0.0));
        const double scaleSign = chain.outer.scale[0] * chain.outer.scale[1] * chain.outer.scale[2];
        EXPECT_EQ(scaleSign < 0, matrix.determinant3() < 0);
    }
}

// The creature's capture: one named piece per primitive and the ground, the
// same model-space geometry whatever the camera, the camera where the eye is.
class CreatureCapture : public CreatureTest {
protected:
    void SetUp() override
    {
        CreatureTest::SetUp();
        resetDrawSettings();
    }

    CapturedScene capture()
    {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        view->camera->applyViewingTransform();
        GLdouble viewing[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, viewing);
        glPopMatrix();
        MeshCapture sink(GlMatrix::fromColumnMajor(viewing));
        {
            SinkInstaller installed(&sink);
            static_cast<CreatureView*>(view)->draw();
        }
        return sink.scene();
    }
};

TEST_F(CreatureCapture, EveryPrimitiveIsAPieceNamedAfterItsPart)
{
    const CapturedScene scene = capture();
    ASSERT_EQ(scene.pieces.size(), 52u);
    EXPECT_EQ(scene.pieces[0].name, "ground");
    EXPECT_TRUE(scene.pieces[0].textured);
    EXPECT_GT(scene.texture.width, 0);
    std::multiset<std::string> names;
    for (const MeshPiece& piece : scene.pieces)
        names.insert(piece.name);
    const std::pair<const char*, std::size_t> expected[] = {
        {"right wing", 4}, {"left wing", 4}, {"right eye", 1}, {"left pupil", 1}, {"tail", 1},
        {"right upper arm", 2}, {"left hand", 1}, {"right toe 3", 1}, {"left pad 2", 1}, {"left ear 2", 1},
        {"right fang", 1}, {"horn", 1}, {"muzzle", 1}, {"head", 1}, {"chest", 1}, {"belly", 1}, {"neck", 1}};
    for (const auto& e : expected)
        EXPECT_EQ(names.count(e.first), e.second) << e.first;
    for (const char* fallback : {"sphere", "cylinder", "triangle"})
        EXPECT_EQ(names.count(fallback), 0u) << fallback;   // nothing drawn without a part name
    // Eyes keep their own colours.
    for (const MeshPiece& piece : scene.pieces) {
        if (piece.name == "left pupil") {
            EXPECT_EQ(piece.colour[0] + piece.colour[1] + piece.colour[2], 0.0f);
        }
    }
}

// The draw's two lights are fixed in the scene: seen from any camera they
// shine from the same model-space directions, in the light controls' colour.
TEST_F(CreatureCapture, LightsAreTheDrawsInModelSpace)
{
    ModelerApplication::instance()->setControlValue(RED_LIGHT, 0.25);
    const CapturedScene first = capture();
    const std::vector<SceneLight> before = readSceneLights(first.modelFromCamera);
    view->camera->setAzimuth(2.1f);
    view->camera->setElevation(-0.4f);
    view->camera->setTwist(0.3f);
    const CapturedScene second = capture();
    const std::vector<SceneLight> after = readSceneLights(second.modelFromCamera);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(after.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(before[i].towardLight[k], after[i].towardLight[k], 1e-5) << i << " " << k;
        EXPECT_FLOAT_EQ(after[i].colour[0], 0.25f);
        EXPECT_FLOAT_EQ(after[i].colour[1], float(ModelerApplication::instance()->controlValue(GREEN_LIGHT)));
    }
    EXPECT_LT(before[0].towardLight[0] * before[1].towardLight[0] + before[0].towardLight[1] * before[1].towardLight[1]
                  + before[0].towardLight[2] * before[1].towardLight[2], 0.99);   // two different lights
}

TEST_F(CreatureCapture, ModelSpaceDoesNotDependOnTheCamera)
{
    const CapturedScene first = capture();
    view->camera->setAzimuth(0.7f);
    view->camera->setElevation(0.9f);
    view->camera->setDolly(-13);
    view->camera->setLookAt(Vec3f(1, 2, -1));
    const CapturedScene second = capture();
    ASSERT_EQ(first.pieces.size(), second.pieces.size());
    for (std::size_t p = 0; p < first.pieces.size(); ++p)
        for (int i = 0; i < 16; ++i)
            ASSERT_NEAR(first.pieces[p].modelFromLocal.m[i], second.pieces[p].modelFromLocal.m[i], 1e-4)
                << first.pieces[p].name << " element " << i;
    // Model space: the ground slab's top is at y = -3 - 0.62 (the scene moves it down by 3).
    const double slabTop[3] = {0, 0.2f, 0};
    double model[3];
    first.pieces[0].modelFromLocal.transformPoint(slabTop, model);
    EXPECT_NEAR(model[1], -3.62, 1e-6);
    // The camera node sits at the eye.
    const double origin[3] = {0, 0, 0};
    double eye[3];
    second.modelFromCamera.transformPoint(origin, eye);
    const Vec3f expectedEye = view->camera->getEye();
    EXPECT_NEAR(eye[0], expectedEye.x, 1e-4);
    EXPECT_NEAR(eye[1], expectedEye.y, 1e-4);
    EXPECT_NEAR(eye[2], expectedEye.z, 1e-4);
    // The camera is built from float vectors; its node is still a rotation
    // and translation that place it as the view does.
    const GlMatrix placed = nodeMatrix(rigidPlacement(second.modelFromCamera));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(placed.m[i], second.modelFromCamera.m[i], 1e-5) << i;
}

// Failed writes of the renderer's mesh outputs: one message, status 1, and
// no file (not even a temporary one) left in the output folder.
namespace {

// Runs modeler-render from the source tree (for the ground texture) with its
// files kept below `maxFileBytes`.
ProgramRun runRender(const std::vector<std::string>& args, long maxFileBytes)
{
    ProgramOptions options;
    options.folder = MODELER_SOURCE_DIR;
    options.fileSizeLimit = maxFileBytes;
    return runProgram(MODELER_RENDER_PATH, args, options);
}

struct FailureCase {
    const char* name;
    std::vector<std::string> extraArgs;
    const char* output;        // in the output folder ("missing/..." for a folder that does not exist)
    long maxFileBytes;
    const char* messagePart;   // what the message must say
};

}  // namespace

TEST(MeshOutputFailure, OneMessageStatusOneAndNothingLeftBehind)
{
    const long unlimited = 1L << 40;
    const FailureCase cases[] = {
        {"missing folder", {}, "missing/pose.glb", unlimited, "does not exist"},
        {"output is a folder", {}, "taken.gltf", unlimited, "is a folder"},
        {"disk full in a .glb", {}, "pose.glb", 64 * 1024, "File too large"},
        {"disk full in a .gltf", {}, "pose.gltf", 64 * 1024, "File too large"},
        {"disk full in an .obj after its texture", {}, "pose.obj", 1024 * 1024, "File too large"},
        {"disk full in a flight's .glb", {"--fly", "10", "--frames", "2"}, "fly%03d.glb", 64 * 1024,
         "File too large"},
        {"camera too far out", {"--pos", "far.pos"}, "pose.obj", unlimited, "overflow"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir scratch;
        TempDir outputs;
        const bool takenFolder = std::string(c.output) == "taken.gltf";
        if (takenFolder) {
            ASSERT_EQ(mkdir(outputs.path(c.output).c_str(), 0700), 0);
        }
        writeFile(scratch.path("far.pos"), "0.2 3.14 -3e38 0 3e38 0 0\n");   // dolly and look-at at float's limit
        std::vector<std::string> args = c.extraArgs;
        args.push_back("-q");   // no progress lines: the message is all
        for (std::string& a : args)
            if (a == "far.pos")
                a = scratch.path(a);
        args.push_back("-o");
        args.push_back(outputs.path(c.output));
        const ProgramRun result = runRender(args, c.maxFileBytes);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(splitLines(result.errorText).size(), 1u) << result.errorText;
        EXPECT_NE(result.errorText.find("modeler-render: "), std::string::npos) << result.errorText;
        EXPECT_NE(result.errorText.find(c.messagePart), std::string::npos) << result.errorText;
        const std::vector<std::string> left = listFolder(outputs.dir());
        EXPECT_EQ(left, takenFolder ? std::vector<std::string>{"taken.gltf"} : std::vector<std::string>{});
    }
}

TEST(MeshOutputFailure, ObjSucceedsWithItsMaterialsAndTextureBeside)
{
    TempDir outputs;
    const ProgramRun result = runRender({"-o", outputs.path("pose.obj")}, 1L << 40);
    ASSERT_EQ(result.status, 0) << result.errorText;
    EXPECT_EQ(listFolder(outputs.dir()), (std::vector<std::string>{"pose-ground.png", "pose.mtl", "pose.obj"}));
    EXPECT_NE(readFile(outputs.path("pose.obj")).find("mtllib pose.mtl\n"), std::string::npos);
    EXPECT_NE(readFile(outputs.path("pose.mtl")).find("map_Kd pose-ground.png\n"), std::string::npos);
    // Kd is linear light: the body's screen colour (0, 1, 0.5) with the sRGB curve undone.
    EXPECT_NE(readFile(outputs.path("pose.mtl")).find("Kd 0 1 0.2140411\n"), std::string::npos);
    // A wing's one triangle is written from both sides: two faces, the same
    // corners in the other order, the back with its own (reversed) normals.
    const std::vector<std::string> lines = splitLines(readFile(outputs.path("pose.obj")));
    const auto wing = std::find(lines.begin(), lines.end(), "o right_wing");
    ASSERT_NE(wing, lines.end());
    std::vector<std::string> faces;
    for (auto line = wing + 1; line != lines.end() && line->rfind("o ", 0) != 0; ++line)
        if (line->rfind("f ", 0) == 0)
            faces.push_back(*line);
    ASSERT_EQ(faces.size(), 2u);
    auto corners = [](const std::string& face) {
        std::vector<std::string> vertex, normal;
        std::istringstream in(face.substr(2));
        std::string corner;
        while (in >> corner) {
            vertex.push_back(corner.substr(0, corner.find('/')));
            normal.push_back(corner.substr(corner.rfind('/') + 1));
        }
        return std::make_pair(vertex, normal);
    };
    const auto front = corners(faces[0]), back = corners(faces[1]);
    EXPECT_EQ(back.first, (std::vector<std::string>{front.first[0], front.first[2], front.first[1]}));
    EXPECT_NE(back.second[0], front.second[0]);
}

// An OBJ and its two companions are replaced as one set: a save that fails
// on a full disk (`ulimit -f 1024`) leaves the previous export's OBJ,
// materials and texture all as they were, and no temporary beside them.
TEST(MeshOutputFailure, FailedObjSaveKeepsThePreviousSetWhole)
{
    TempDir outputs;
    const std::string obj = outputs.path("pose.obj");
    const ProgramRun first = runRender({"-o", obj}, 1L << 40);
    ASSERT_EQ(first.status, 0) << first.errorText;
    const std::vector<std::string> names = listFolder(outputs.dir());
    ASSERT_EQ(names, (std::vector<std::string>{"pose-ground.png", "pose.mtl", "pose.obj"}));
    std::vector<std::string> before;
    for (const std::string& name : names)
        before.push_back(readFile(outputs.path(name)));

    const ProgramRun full = runRender({"--quality", "high", "-o", obj}, 1024 * 1024);
    EXPECT_EQ(full.status, 1) << full.errorText;
    EXPECT_NE(full.errorText.find("File too large"), std::string::npos) << full.errorText;
    std::size_t named = 0;
    for (std::size_t at = full.errorText.find(obj); at != std::string::npos; at = full.errorText.find(obj, at + 1))
        ++named;
    EXPECT_EQ(named, 1u) << full.errorText;
    EXPECT_EQ(splitLines(full.errorText).size(), 1u) << full.errorText;
    ASSERT_EQ(listFolder(outputs.dir()), names);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_TRUE(readFile(outputs.path(names[i])) == before[i]) << names[i] << " changed";
}
