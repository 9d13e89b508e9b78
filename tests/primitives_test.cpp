// The drawing primitives in a headless context. What GL receives is counted
// in feedback mode: every polygon that reaches rasterisation is reported as a
// polygon token with its vertices in window coordinates.
#include "tests/support/TestSupport.h"
#include "draw/DrawSettings.h"
#include "draw/Primitives.h"
#include "draw/RayFile.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

struct Vertex { float x, y, depth; };
typedef std::vector<Vertex> Polygon;

struct Feedback {
    std::vector<Polygon> polygons;
    int lines = 0;
    int otherTokens = 0;
};

// Runs `draw` in GL_FEEDBACK mode and decodes the GL_3D feedback buffer.
Feedback captureFeedback(const std::function<void()>& draw)
{
    static std::vector<GLfloat> buffer(1 << 21);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const int used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflow";
    Feedback result;
    for (int i = 0; i < used;) {
        const GLfloat token = buffer[i++];
        if (token == GL_POLYGON_TOKEN) {
            const int count = int(buffer[i++]);
            Polygon polygon;
            for (int k = 0; k < count; ++k, i += 3)
                polygon.push_back({buffer[i], buffer[i + 1], buffer[i + 2]});
            result.polygons.push_back(polygon);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            ++result.lines;
            i += 6;
        } else {
            ++result.otherTokens;
            break;
        }
    }
    return result;
}

// Twice the signed area in window coordinates: positive when the vertices run
// counter-clockwise as seen by the viewer, who looks down -z.
double signedArea(const Polygon& p)
{
    double area = 0;
    for (size_t k = 0; k < p.size(); ++k) {
        const Vertex& a = p[k];
        const Vertex& b = p[(k + 1) % p.size()];
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    return area;
}

// Number of groups of values that lie within `tolerance` of their neighbours.
int clusterCount(std::vector<double> values, double tolerance)
{
    std::sort(values.begin(), values.end());
    int clusters = 0;
    for (size_t k = 0; k < values.size(); ++k)
        if (k == 0 || values[k] - values[k - 1] > tolerance)
            ++clusters;
    return clusters;
}

bool allAtDepth(const Polygon& p, float depth)
{
    for (const Vertex& v : p)
        if (std::fabs(v.depth - depth) > 1e-5f)
            return false;
    return true;
}

void resetDrawSettings()
{
    DrawSettings& s = DrawSettings::instance();
    s.renderMode = NORMAL;
    s.quality = MEDIUM;
    s.ambient[0] = s.ambient[1] = s.ambient[2] = 0;
    s.ambient[3] = 1;
    s.diffuse[0] = s.diffuse[1] = s.diffuse[2] = 0.5f;
    s.diffuse[3] = 1;
    ASSERT_EQ(s.rayFile, nullptr);
}

}  // namespace

// Identity model-view and an orthographic projection from z = -10 to 10:
// window depth is 0.5 - z / 20, so the planes z = 0 and z = height of a
// cylinder are told apart by the depth of their vertices.
class PrimitivesTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        resetDrawSettings();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 2, -2, 2, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    static float depthOfPlane(double z) { return float(0.5 - z / 20); }

    struct CylinderParts { int side = 0, base = 0, top = 0; bool baseFacesDown = true, topFacesUp = true; };
    CylinderParts drawCylinder(double height, double baseRadius, double topRadius)
    {
        Feedback fb = captureFeedback([&] { emitCylinder(height, baseRadius, topRadius); });
        EXPECT_EQ(fb.otherTokens, 0);
        CylinderParts parts;
        for (const Polygon& p : fb.polygons) {
            if (allAtDepth(p, depthOfPlane(0))) {
                ++parts.base;
                parts.baseFacesDown = parts.baseFacesDown && signedArea(p) < 0;
            } else if (allAtDepth(p, depthOfPlane(height))) {
                ++parts.top;
                parts.topFacesUp = parts.topFacesUp && signedArea(p) > 0;
            } else {
                ++parts.side;
            }
        }
        return parts;
    }
};

TEST(DrawSettingsStart, InitialValues)
{
    const DrawSettings fresh;
    EXPECT_EQ(fresh.rayFile, nullptr);
    EXPECT_EQ(fresh.renderMode, NORMAL);
    EXPECT_EQ(fresh.quality, MEDIUM);
    const float ambient[4] = {0, 0, 0, 1}, diffuse[4] = {0.5f, 0.5f, 0.5f, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fresh.ambient[i], ambient[i]);
        EXPECT_EQ(fresh.diffuse[i], diffuse[i]);
    }
}

struct QualityCase { const char* name; Quality quality; int count; };
void PrintTo(const QualityCase& c, std::ostream* os) { *os << c.name; }

class PrimitivesQuality : public PrimitivesTest, public ::testing::WithParamInterface<QualityCase> {};

// A sphere of n slices and n stacks is n quad strips: 2 n^2 triangles whose
// vertices lie on n + 1 planes of constant z. A disk of n slices and n loops
// from radius 0 is a fan of n triangles plus n - 1 quad strips: 2 n^2 - n
// triangles, vertices on n + 1 circles.
TEST_P(PrimitivesQuality, TessellatesByQuality)
{
    const int n = GetParam().count;
    setQuality(GetParam().quality);

    Feedback sphere = captureFeedback([] { emitSphere(1.5); });
    EXPECT_EQ(sphere.otherTokens, 0);
    EXPECT_EQ(int(sphere.polygons.size()), 2 * n * n);
    std::vector<double> depths;
    for (const Polygon& p : sphere.polygons)
        for (const Vertex& v : p)
            depths.push_back(v.depth);
    EXPECT_EQ(clusterCount(depths, 1e-5), n + 1);

    CylinderParts parts = drawCylinder(1.0, 0.5, 0.5);
    EXPECT_EQ(parts.side, 2 * n * n);
    EXPECT_EQ(parts.base, 2 * n * n - n);
    EXPECT_EQ(parts.top, 2 * n * n - n);

    // Loops of the base disk: distinct distances of its vertices from the
    // centre, in scene units (the viewport maps -2..2 onto its width and height).
    Feedback disk = captureFeedback([] { emitCylinder(1.0, 1.5, 0); });
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::vector<double> radii;
    for (const Polygon& p : disk.polygons)
        if (allAtDepth(p, depthOfPlane(0)))
            for (const Vertex& v : p) {
                const double x = v.x / viewport[2] * 4 - 2, y = v.y / viewport[3] * 4 - 2;
                radii.push_back(std::hypot(x, y));
            }
    EXPECT_EQ(clusterCount(radii, 0.01), n + 1);
}

INSTANTIATE_TEST_SUITE_P(Levels, PrimitivesQuality, ::testing::Values(
    QualityCase{"High", HIGH, 32}, QualityCase{"Medium", MEDIUM, 20},
    QualityCase{"Low", LOW, 12}, QualityCase{"Poor", POOR, 8}),
    [](const ::testing::TestParamInfo<QualityCase>& info) { return std::string(info.param.name); });

// End disks only for positive radii; the base faces -z, the top +z.
TEST_F(PrimitivesTest, EndDisksOnlyForPositiveRadii)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double height, base, top; bool hasBase, hasTop; };
    const Case cases[] = {
        {1.0, 0.2, 0.0, true, false},
        {1.0, 0.0, 0.2, false, true},
        {2.0, 0.3, 0.1, true, true},
        {1.0, 0.0, 0.0, false, false},
        {1.0, -0.2, -0.3, false, false},
        {1.0, nan, 0.4, false, true},
        {1.5, 0.4, nan, true, false},
    };
    setQuality(POOR);
    const int diskTriangles = 2 * 8 * 8 - 8;
    for (const Case& c : cases) {
        CylinderParts parts = drawCylinder(c.height, c.base, c.top);
        SCOPED_TRACE(::testing::Message() << "cylinder " << c.height << ", " << c.base << ", " << c.top);
        EXPECT_EQ(parts.base, c.hasBase ? diskTriangles : 0);
        EXPECT_EQ(parts.top, c.hasTop ? diskTriangles : 0);
        EXPECT_TRUE(parts.baseFacesDown);
        EXPECT_TRUE(parts.topFacesUp);
    }
}

// The top disk is drawn under a pushed and popped model-view matrix; the
// matrix mode and every matrix are as before, whichever mode was current.
TEST_F(PrimitivesTest, CappedCylinderRestoresMatrixModeAndMatrices)
{
    glMatrixMode(GL_MODELVIEW);
    glTranslated(0.25, -0.5, 1);
    glRotated(20, 0, 1, 0);
    for (GLenum mode : {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE}) {
        glMatrixMode(mode);
        GLdouble before[3][16], after[3][16];
        const GLenum matrices[3] = {GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX, GL_TEXTURE_MATRIX};
        for (int k = 0; k < 3; ++k)
            glGetDoublev(matrices[k], before[k]);
        GLint depthBefore = 0, depthAfter = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

        emitCylinder(2.0, 0.3, 0.2);

        GLint modeAfter = 0;
        glGetIntegerv(GL_MATRIX_MODE, &modeAfter);
        EXPECT_EQ(GLenum(modeAfter), mode);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
        EXPECT_EQ(depthAfter, depthBefore);
        for (int k = 0; k < 3; ++k) {
            glGetDoublev(matrices[k], after[k]);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(after[k][i], before[k][i]) << "mode 0x" << std::hex << mode << ", matrix " << k;
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The normal is (p2 - p1) x (p3 - p1), unscaled; collinear points give a zero
// normal and the degenerate triangle is still sent.
TEST_F(PrimitivesTest, TriangleNormalAndVertices)
{
    struct Case { double p[9]; double normal[3]; };
    const Case cases[] = {
        {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1}},
        {{0, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 0, -1}},
        {{-1, -1, 0, 1, -1, 0, -1, 1.5, 0}, {0, 0, 5}},
        {{0, 0, 0, 0.4, 0.8, 1.2, 0.8, 1.6, 2.4}, {0, 0, 0}},   // collinear
        {{-1, 0, 0.5, 0, 1, -0.5, 0.5, 0.5, 1}, {1, -2, -1}},
    };
    for (const Case& c : cases) {
        glNormal3d(7, 8, 9);
        Feedback fb = captureFeedback([&] {
            emitTriangle(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], c.p[6], c.p[7], c.p[8]);
        });
        GLdouble normal[3];
        glGetDoublev(GL_CURRENT_NORMAL, normal);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(normal[i], c.normal[i], 1e-6) << "component " << i;
        ASSERT_EQ(fb.polygons.size(), 1u);
        ASSERT_EQ(fb.polygons[0].size(), 3u);
        // Window x of each vertex, in the order given (x from -2..2 onto the viewport).
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(fb.polygons[0][k].x, (c.p[3 * k] + 2) / 4 * viewport[2], 1e-3) << "vertex " << k;
    }
}

struct ModeCase { const char* name; RenderMode mode; GLint polygonMode; GLint shadeModel; };
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class PrimitivesRenderMode : public PrimitivesTest, public ::testing::WithParamInterface<ModeCase> {};

// setRenderMode only stores; every primitive applies polygon mode and shade
// model, also while the ray file is open.
TEST_P(PrimitivesRenderMode, PrimitivesApplyPolygonModeAndShadeModel)
{
    TempDir dir;
    for (int rayOpen = 0; rayOpen < 2; ++rayOpen) {
        for (int primitive = 0; primitive < 3; ++primitive) {
            glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
            glShadeModel(GetParam().shadeModel == GL_SMOOTH ? GL_FLAT : GL_SMOOTH);
            setRenderMode(GetParam().mode);
            GLint polygonMode[2], shadeModel;
            glGetIntegerv(GL_POLYGON_MODE, polygonMode);
            EXPECT_EQ(polygonMode[0], GL_POINT) << "setRenderMode made a GL call";

            if (rayOpen) {
                ASSERT_TRUE(openRayFile(dir.path("scene.ray").c_str()));
            }
            if (primitive == 0)
                emitSphere(1);
            else if (primitive == 1)
                emitCylinder(1, 0.5, 0.5);
            else
                emitTriangle(0, 0, 0, 1, 0, 0, 0, 1, 0);
            if (rayOpen) {
                EXPECT_TRUE(closeRayFile());
            }

            glGetIntegerv(GL_POLYGON_MODE, polygonMode);
            glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
            SCOPED_TRACE(::testing::Message() << "primitive " << primitive << ", ray file " << rayOpen);
            EXPECT_EQ(polygonMode[0], GetParam().polygonMode);
            EXPECT_EQ(polygonMode[1], GetParam().polygonMode);
            EXPECT_EQ(shadeModel, GetParam().shadeModel);
        }
    }
}

// In NORMAL mode colours go to the material of both faces; in the other modes
// setDiffuse sets the current colour and setAmbient touches no GL state.
TEST_P(PrimitivesRenderMode, ColourSettersByMode)
{
    const bool normal = GetParam().mode == NORMAL;
    setRenderMode(GetParam().mode);
    DrawSettings::instance().ambient[3] = 0.25f;
    glColor4f(0.9f, 0.8f, 0.7f, 0.5f);
    GLfloat defaultAmbient[4], defaultDiffuse[4];
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, defaultAmbient);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, defaultDiffuse);

    setAmbient(0.1f, 0.2f, 0.3f);
    setDiffuse(0.4f, 0.5f, 0.6f);

    const float ambient[4] = {0.1f, 0.2f, 0.3f, 1}, diffuse[4] = {0.4f, 0.5f, 0.6f, 1};
    const DrawSettings& s = DrawSettings::instance();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.ambient[i], ambient[i]);      // stored in every mode, alpha reset to 1
        EXPECT_EQ(s.diffuse[i], diffuse[i]);
    }
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        GLfloat a[4], d[4];
        glGetMaterialfv(face, GL_AMBIENT, a);
        glGetMaterialfv(face, GL_DIFFUSE, d);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(a[i], normal ? ambient[i] : defaultAmbient[i]) << "face " << face;
            EXPECT_FLOAT_EQ(d[i], normal ? diffuse[i] : defaultDiffuse[i]) << "face " << face;
        }
    }
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    const float expectedColour[4] = {0.4f, 0.5f, 0.6f, 1};
    const float untouched[4] = {0.9f, 0.8f, 0.7f, 0.5f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(colour[i], normal ? untouched[i] : expectedColour[i]);

    // setAmbient alone, outside NORMAL, leaves the current colour as it was.
    glColor4f(0.3f, 0.3f, 0.3f, 0.3f);
    setAmbient(0.7f, 0.7f, 0.7f);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.3f);
    EXPECT_FLOAT_EQ(colour[3], 0.3f);

    // The primitives issue no colour of their own.
    emitSphere(1);
    emitTriangle(0, 0, 0, 1, 0, 0, 0, 1, 0);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.3f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Modes, PrimitivesRenderMode, ::testing::Values(
    ModeCase{"Normal", NORMAL, GL_FILL, GL_SMOOTH},
    ModeCase{"Wireframe", WIREFRAME, GL_LINE, GL_FLAT},
    ModeCase{"FlatShaded", FLAT_SHADED, GL_FILL, GL_FLAT}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(PrimitivesTest, UnknownRenderModeChangesNothing)
{
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    glShadeModel(GL_FLAT);
    setRenderMode(RenderMode(7));
    emitTriangle(0, 0, 0, 1, 0, 0, 0, 1, 0);
    GLint polygonMode[2], shadeModel;
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
    EXPECT_EQ(polygonMode[0], GL_POINT);
    EXPECT_EQ(shadeModel, GL_FLAT);
}

// Wireframe is the polygon mode: the sphere's n x n quads arrive as outlines
// of four edges each, not as filled polygons.
TEST_F(PrimitivesTest, WireframeSendsOutlines)
{
    setQuality(POOR);
    setRenderMode(WIREFRAME);
    Feedback fb = captureFeedback([] { emitSphere(1); });
    EXPECT_EQ(fb.polygons.size(), 0u);
    EXPECT_EQ(fb.lines, 4 * 8 * 8);
}

TEST_F(PrimitivesTest, NothingIsDrawnWhileTheRayFileIsOpen)
{
    TempDir dir;
    ASSERT_TRUE(openRayFile(dir.path("scene.ray").c_str()));
    Feedback fb = captureFeedback([] {
        emitSphere(1);
        emitCylinder(1, 0.5, 0.5);
        emitTriangle(0, 0, 0, 1, 0, 0, 0, 1, 0);
    });
    ASSERT_TRUE(closeRayFile());
    EXPECT_EQ(fb.polygons.size(), 0u);
    EXPECT_EQ(fb.lines, 0);
    EXPECT_EQ(fb.otherTokens, 0);

    // Closed again, the primitives draw.
    Feedback after = captureFeedback([] { emitTriangle(0, 0, 0, 1, 0, 0, 0, 1, 0); });
    EXPECT_EQ(after.polygons.size(), 1u);
}
