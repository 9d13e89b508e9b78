// The ray tracer against the modeler's GL picture: every export reads back;
// a view-camera trace of an exported pose covers the pixels the creature
// covers in GL (apart from edges, where tessellation differs); and
// modeler-render's --raytrace capture shows the GL picture's colours, its
// textured ground and, unlike GL, the creature's shadow.
#include "tests/support/TestSupport.h"

#include "creature/CreatureView.h"
#include "draw/DrawSettings.h"
#include "draw/Primitives.h"
#include "draw/PrimitiveSink.h"
#include "draw/RayFile.h"
#include "capture/RaytraceCapture.h"
#include "io/FrameCapture.h"
#include "raytrace/Bvh.h"
#include "raytrace/Camera.h"
#include "raytrace/Renderer.h"
#include "rayscene/SceneReader.h"

#include <algorithm>
#include <random>

namespace {

// Draws each primitive with GL as usual and leaves the ground out, so the
// picture holds the creature alone.
class CreatureOnlySink : public PrimitiveSink {
public:
    void sphere(double radius) override { Unhooked u; emitSphere(radius); }
    void cylinder(double h, double r0, double r1) override { Unhooked u; emitCylinder(h, r0, r1); }
    void triangle(const double p[9]) override
    {
        Unhooked u;
        emitTriangle(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    }
    void texturedBox(double, double, double) override {}

private:
    struct Unhooked {   // the primitives draw while no sink is installed
        PrimitiveSink* saved = DrawSettings::instance().sink;
        Unhooked() { DrawSettings::instance().sink = nullptr; }
        ~Unhooked() { DrawSettings::instance().sink = saved; }
    };
};

std::vector<bool> maskOf(const std::vector<unsigned char>& rgb)
{
    std::vector<bool> mask(rgb.size() / 3);
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = rgb[3 * i] != 0 || rgb[3 * i + 1] != 0 || rgb[3 * i + 2] != 0;
    return mask;
}

class RaytraceAgreement : public CreatureTest {
protected:
    void SetUp() override
    {
        CreatureTest::SetUp();
        startDir = getcwd(buffer, sizeof buffer) ? buffer : ".";
        ASSERT_EQ(chdir(MODELER_SOURCE_DIR), 0) << "the ground texture lives in the source tree";
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(startDir.c_str()), 0);
        CreatureTest::TearDown();
    }

    // Every slider at a random value in its range; positions kept near
    // the middle of the view.
    void randomPose(std::mt19937& random)
    {
        for (int i = 0; i < NUM_CONTROLS; ++i) {
            if (i == ANIMATE_WALK || i == ANIMATE_FLY)
                continue;
            double lo = controls[i].minimum, hi = controls[i].maximum;
            if (i == XPOS || i == ZPOS)
                lo = -1.5, hi = 1.5;
            if (i == YPOS)
                lo = 0, hi = 2;
            setValue(i, std::uniform_real_distribution<double>(lo, hi)(random));
        }
    }

    bool exportScene(const std::string& path, Scene& scene, std::string& error)
    {
        if (!openRayFile(path.c_str()))
            return false;
        view->draw();
        return closeRayFile(&error) && readSceneFile(path, scene, &error);
    }

    char buffer[4096];
    std::string startDir;
    TempDir dir;
};

TEST_F(RaytraceAgreement, EveryExportReadsBack)
{
    std::mt19937 random(11);
    const RenderMode modes[] = {NORMAL, FLAT_SHADED, WIREFRAME};
    const Quality qualities[] = {HIGH, MEDIUM, LOW, POOR};
    for (int pose = 0; pose < 12; ++pose) {
        randomPose(random);
        setRenderMode(modes[pose % 3]);
        setQuality(qualities[pose % 4]);
        Scene scene;
        std::string error;
        ASSERT_TRUE(exportScene(dir.path("pose.ray"), scene, error)) << "pose " << pose << ": " << error;
        const std::string text = readFile(dir.path("pose.ray"));
        std::size_t records = 0;
        for (std::size_t at = text.find("transform("); at != std::string::npos; at = text.find("transform(", at + 1))
            ++records;
        EXPECT_EQ(scene.quadrics.size() + scene.triangles.size() + std::size_t(scene.skippedShapes), records);
        EXPECT_EQ(scene.skippedShapes, 0);
        EXPECT_EQ(scene.lights.size(), 1u);
    }
}

// The GL creature's pixels against the trace's, for random poses at high
// quality. A pixel may differ only within two pixels of GL's outline.
TEST_F(RaytraceAgreement, ViewCameraTraceCoversTheCreaturesGlPixels)
{
    const int w = contextWidth(), h = contextHeight();
    std::mt19937 random(5);
    setQuality(HIGH);
    for (int pose = 0; pose < 6; ++pose) {
        randomPose(random);
        Scene scene;
        std::string error;
        ASSERT_TRUE(exportScene(dir.path("pose.ray"), scene, error)) << error;
        // The export's draw ran the scripts; draw GL from the same state.
        CreatureOnlySink creatureOnly;
        DrawSettings::instance().sink = &creatureOnly;
        view->draw();
        DrawSettings::instance().sink = nullptr;
        const std::vector<bool> gl = maskOf(readBackBuffer(w, h));

        const Bvh bvh(scene);
        RenderSettings settings;
        settings.width = w;
        settings.height = h;
        const std::vector<bool> traced = maskOf(renderImage(scene, bvh, PinholeCamera::modelerView(w, h), settings));

        long glCount = 0, differing = 0, awayFromEdges = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
                glCount += gl[i];
                if (gl[i] == traced[i])
                    continue;
                ++differing;
                bool nearEdge = false;
                for (int dy = -2; dy <= 2 && !nearEdge; ++dy)
                    for (int dx = -2; dx <= 2 && !nearEdge; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < w && ny < h)
                            nearEdge = gl[std::size_t(ny) * std::size_t(w) + std::size_t(nx)] != gl[i];
                    }
                awayFromEdges += !nearEdge;
            }
        EXPECT_GT(glCount, 1000) << "pose " << pose << ": the creature is out of view";
        EXPECT_EQ(awayFromEdges, 0) << "pose " << pose;
        EXPECT_LT(differing, glCount / 20) << "pose " << pose;
    }
}

// modeler-render --raytrace: the same picture as GL where light reaches,
// the ground's texture included, darker where the creature's shadow falls.
TEST_F(RaytraceAgreement, CapturedSceneMatchesTheGlPictureAndAddsShadows)
{
    const int w = contextWidth(), h = contextHeight();
    setValue(RED_LIGHT, 0.6);
    const Scene scene = captureScene(*view);
    ASSERT_EQ(scene.lights.size(), 2u);
    EXPECT_NEAR(scene.lights[0].color.x, 0.6, 1e-6);
    ASSERT_EQ(scene.textures.size(), 1u);
    EXPECT_EQ(scene.triangles.size(), 8u + 12u);   // the body's triangles and the slab's

    view->draw();
    const std::vector<unsigned char> gl = readBackBuffer(w, h);
    const std::vector<unsigned char> traced = raytraceFrame(*view, w, h, RaytraceSettings());
    // Per pixel: the same colour within 6 levels of 255, or darker (shadow,
    // and the Gouraud-against-per-pixel difference on the body), or lighter.
    long close = 0, darker = 0, lighter = 0;
    for (std::size_t i = 0; i < gl.size(); i += 3) {
        int most = 0, least = 0;
        for (int c = 0; c < 3; ++c) {
            most = std::max(most, int(traced[i + c]) - int(gl[i + c]));
            least = std::min(least, int(traced[i + c]) - int(gl[i + c]));
        }
        close += most <= 6 && least >= -6;
        darker += least < -15;
        lighter += most > 15;
    }
    const long pixels = long(gl.size() / 3);
    EXPECT_GT(close, pixels * 88 / 100);   // 93% on the start-up pose
    EXPECT_GT(darker, pixels * 3 / 100);     // the shadow on the ground: 4.5%
    EXPECT_LT(lighter, pixels / 100);
}

}  // namespace

// The capture is installed for the draw only: after a draw that ended early
// (here by an exception out of memory) the primitives draw with GL again,
// as after the mesh capture.
class ThrowingView : public ModelerView {
public:
    ThrowingView() : ModelerView(0, 0, 8, 8) {}
    void draw() override { throw std::bad_alloc(); }
};

TEST(RaytraceCaptureSink, IsRemovedWhenTheDrawEndsEarly)
{
    ThrowingView view;
    EXPECT_THROW(captureScene(view), std::bad_alloc);
    EXPECT_EQ(DrawSettings::instance().sink, nullptr);
}
