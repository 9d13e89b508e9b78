// Orbit camera: start values, up-vector sign around the pole, mouse steps and
// their gains, degenerate pans, and the look-at transform against GLU's.
#include "tests/support/TestSupport.h"
#include "view/Camera.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>

namespace {

float dot(Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool isFinite(Vec3f v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The up vector's sign at twist 0 is its y component (x and z stay 0).
float upSignAt(float elevationRad)
{
    Camera camera;
    camera.setElevation(elevationRad);
    camera.computeEyeAndUp();
    EXPECT_FLOAT_EQ(camera.getUp().x, 0.0f);
    EXPECT_FLOAT_EQ(camera.getUp().z, 0.0f);
    return camera.getUp().y;
}

}  // namespace

TEST(CameraStart, EyeAndUpOfANewCamera)
{
    Camera camera;
    EXPECT_FALSE(camera.isDirty());
    EXPECT_EQ(camera.getMouseMode(), NONE);
    EXPECT_FLOAT_EQ(camera.getElevation(), 0.2f);
    EXPECT_FLOAT_EQ(camera.getAzimuth(), 3.1415927f);
    EXPECT_FLOAT_EQ(camera.getDolly(), -20.0f);
    EXPECT_FLOAT_EQ(camera.getTwist(), 0.0f);

    const Vec3f eye = camera.getEye();
    EXPECT_NEAR(eye.x, 0.0000017, 1e-6);
    EXPECT_NEAR(eye.y, 3.97339, 1e-4);
    EXPECT_NEAR(eye.z, 19.60133, 1e-4);
    EXPECT_NEAR(eye.length(), 20.0, 1e-4);
    EXPECT_FLOAT_EQ(camera.getUp().x, 0.0f);
    EXPECT_FLOAT_EQ(camera.getUp().y, 1.0f);
    EXPECT_FLOAT_EQ(camera.getUp().z, 0.0f);
}

// Eye and up keep their invariants for any parameters: distance |dolly| from
// the look-at point, unit up in the xy plane.
TEST(CameraStart, EyeAndUpInvariantsOverParameters)
{
    struct Case { float elevation, azimuth, dolly, twist; Vec3f lookAt; };
    const Case cases[] = {
        {0.2f, 3.1415927f, -20, 0, {0, 0, 0}},
        {1.0f, 0.3f, -7.5f, 0.9f, {1, -2, 3}},
        {2.5f, -4.0f, 12, -2.0f, {-5, 0.5f, 0}},
        {7.0f, 10.0f, -0.25f, 6.4f, {0, 100, -100}},
    };
    for (const Case& c : cases) {
        Camera camera;
        camera.setElevation(c.elevation);
        camera.setAzimuth(c.azimuth);
        camera.setDolly(c.dolly);
        camera.setTwist(c.twist);
        camera.setLookAt(c.lookAt);
        EXPECT_TRUE(camera.isDirty());
        camera.computeEyeAndUp();
        EXPECT_FALSE(camera.isDirty());
        EXPECT_NEAR((camera.getEye() - c.lookAt).length(), std::fabs(c.dolly),
                    1e-4 * (1 + c.lookAt.length()));
        EXPECT_NEAR(camera.getUp().length(), 1.0f, 1e-6f);
        EXPECT_EQ(camera.getUp().z, 0.0f);
    }
}

// Between a quarter and three quarters of a turn (bounds excluded) the up
// vector points down. The upper bound, 1.5 times single-precision pi, is not
// itself a float: the stored elevation can only lie just below it (inside,
// sign -1) or just above it (outside, sign +1).
TEST(CameraUpSign, AtAndAroundTheBounds)
{
    const float lower = 1.5707963705062866f;   // exactly pi/2 in single precision
    struct Case { float elevation; float sign; };
    const Case cases[] = {
        {lower, 1},
        {std::nextafter(lower, 0.0f), 1},
        {std::nextafter(lower, 10.0f), -1},
        {2.0f, -1},
        {3.1415927f, -1},
        {float(4.71238911151886), -1},             // rounds to 4.7123889923..., below the bound
        {std::nextafter(float(4.71238911151886), 10.0f), 1},   // 4.7123894691..., above it
        {5.0f, 1},
        {0.0f, 1},
        {float(6.2831854820251465) + 2.0f, -1},    // past a whole turn: the remainder decides
        {float(6.2831854820251465) + 1.0f, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(upSignAt(c.elevation), c.sign) << "elevation " << c.elevation;

    // The exact bounds as doubles, for the record: neither is crossed above.
    EXPECT_LT(double(float(4.71238911151886)), 4.71238911151886);
    EXPECT_GT(double(std::nextafter(float(4.71238911151886), 10.0f)), 4.71238911151886);
}

TEST(CameraUpSign, TwistRotatesTheUpVector)
{
    Camera camera;
    camera.setTwist(0.5f);
    camera.computeEyeAndUp();
    EXPECT_NEAR(camera.getUp().x, -std::sin(0.5), 1e-6);
    EXPECT_NEAR(camera.getUp().y, std::cos(0.5), 1e-6);
    camera.setElevation(2.0f);
    camera.computeEyeAndUp();
    EXPECT_NEAR(camera.getUp().x, std::sin(0.5), 1e-6);
    EXPECT_NEAR(camera.getUp().y, -std::cos(0.5), 1e-6);
}

// Only a negative elevation gets one turn added, once; larger values stay.
TEST(CameraElevation, WrapsOnlyNegativeValues)
{
    struct Case { float in, stored; };
    const Case cases[] = {
        {-0.5f, -0.5f + 6.2831855f},
        {-10.0f, -10.0f + 6.2831855f},   // still negative: wrapped once only
        {0.0f, 0.0f},
        {7.0f, 7.0f},
        {100.0f, 100.0f},
    };
    for (const Case& c : cases) {
        Camera camera;
        camera.setElevation(c.in);
        EXPECT_FLOAT_EQ(camera.getElevation(), c.stored) << "set " << c.in;
    }
    // A stored negative elevation has a negative remainder: sign +1.
    EXPECT_EQ(upSignAt(-10.0f), 1.0f);
}

TEST(CameraElevation, RotateDragBelowZeroWrapsAndPastATurnStays)
{
    Camera camera;
    camera.setElevation(0.005f);
    camera.mouseDown(ROTATE, 0, 10);
    camera.mouseDrag(0, 9);                          // dy = -1
    EXPECT_NEAR(camera.getElevation(), 6.2770743, 1e-6);

    camera.setElevation(6.2f);
    camera.mouseDown(ROTATE, 0, 0);
    camera.mouseDrag(0, 20);                         // +0.222 rad: past a whole turn
    EXPECT_NEAR(camera.getElevation(), 6.2 + 20 * 0.011111111, 1e-5);
    EXPECT_GT(camera.getElevation(), 6.2831855f);
    camera.computeEyeAndUp();
    EXPECT_EQ(camera.getUp().y, 1.0f);
}

// One drag step in each mode, from a press at (100, 200).
struct DragCase {
    const char* name;
    MouseMode mode;
    int toX, toY;
    float elevation, azimuth, dolly;
};
void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class CameraDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P(CameraDrag, ChangesTheParametersByTheGain)
{
    const DragCase& c = GetParam();
    Camera camera;
    camera.mouseDown(c.mode, 100, 200);
    EXPECT_FALSE(camera.isDirty());                  // a press changes nothing yet
    camera.mouseDrag(c.toX, c.toY);
    EXPECT_NEAR(camera.getElevation(), c.elevation, 1e-6);
    EXPECT_NEAR(camera.getAzimuth(), c.azimuth, 1e-6);
    EXPECT_NEAR(camera.getDolly(), c.dolly, 1e-5);
    EXPECT_FLOAT_EQ(camera.getTwist(), 0.0f);
    EXPECT_EQ(camera.isDirty(), c.mode != NONE);
}

INSTANTIATE_TEST_SUITE_P(Modes, CameraDrag, ::testing::Values(
    // right and up: azimuth falls by dx / 90, elevation by -dy / 90
    DragCase{"Rotate", ROTATE, 109, 191, 0.2f - 9 * 0.011111111f, 3.1415927f - 9 * 0.011111111f, -20},
    DragCase{"RotateLeftDown", ROTATE, 55, 290, 0.2f + 90 * 0.011111111f, 3.1415927f + 45 * 0.011111111f, -20},
    // down moves the eye away, up brings it closer
    DragCase{"DollyDown", DOLLY, 500, 210, 0.2f, 3.1415927f, -20.8f},
    DragCase{"DollyUp", DOLLY, 100, 100, 0.2f, 3.1415927f, -12.0f},
    DragCase{"None", NONE, 300, 0, 0.2f, 3.1415927f, -20}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

TEST(CameraMouse, FirstDragStepIsMeasuredFromThePress)
{
    Camera camera;
    camera.mouseDown(ROTATE, 0, 0);
    camera.mouseDrag(400, 300);          // somewhere far away
    camera.mouseDown(DOLLY, 50, 60);     // a new press replaces mode and position
    EXPECT_EQ(camera.getMouseMode(), DOLLY);
    const float dollyBefore = camera.getDolly();
    camera.mouseDrag(53, 65);
    EXPECT_NEAR(camera.getDolly(), dollyBefore - 5 * 0.08f, 1e-5);
    camera.mouseDrag(53, 66);            // later steps from the last drag
    EXPECT_NEAR(camera.getDolly(), dollyBefore - 6 * 0.08f, 1e-5);
}

TEST(CameraMouse, AfterReleaseDragsChangeNothing)
{
    for (MouseMode mode : {ROTATE, PAN, DOLLY}) {
        Camera camera;
        camera.mouseDown(mode, 10, 10);
        camera.mouseUp(-999, 12345);     // coordinates do not matter
        EXPECT_EQ(camera.getMouseMode(), NONE);
        const Vec3f eye = camera.getEye();
        camera.mouseDrag(200, 300);
        camera.mouseDrag(-50, 70);
        EXPECT_FALSE(camera.isDirty()) << "mode " << mode;
        EXPECT_FLOAT_EQ(camera.getElevation(), 0.2f);
        EXPECT_FLOAT_EQ(camera.getAzimuth(), 3.1415927f);
        EXPECT_FLOAT_EQ(camera.getDolly(), -20.0f);
        EXPECT_FLOAT_EQ(camera.getLookAt().x, 0.0f);
        EXPECT_FLOAT_EQ(camera.getLookAt().y, 0.0f);
        EXPECT_FLOAT_EQ(camera.getEye().x, eye.x);
        EXPECT_FLOAT_EQ(camera.getEye().z, eye.z);
    }
}

// One notch is 0.2 rad; the turn is only taken off a single event of 32 or
// more notches. The wheel recomputes eye and up at once.
TEST(CameraMouse, WheelTwistsByNotches)
{
    struct Case { int notches; double twist; };
    const Case cases[] = {
        {1, 0.2}, {-1, -0.2}, {0, 0.0}, {3, 0.6}, {31, 6.2},
        {32, 6.4 - 6.2831854820251465}, {-32, -(6.4 - 6.2831854820251465)},
    };
    for (const Case& c : cases) {
        Camera camera;
        camera.setElevation(2.0f);      // dirty: the wheel must clear it
        camera.mouseWheel(c.notches);
        EXPECT_NEAR(camera.getTwist(), c.twist, 1e-6) << c.notches << " notches";
        EXPECT_FALSE(camera.isDirty());
        EXPECT_NEAR(camera.getUp().x, std::sin(c.twist), 1e-5);     // sign -1 at elevation 2
        EXPECT_NEAR(camera.getUp().y, -std::cos(c.twist), 1e-5);
    }
    Camera camera;
    camera.mouseWheel(2);
    camera.mouseWheel(2);
    EXPECT_NEAR(camera.getTwist(), 0.8, 1e-6);
}

// A pan moves the look-at point (and the eye with it) by 0.03 units per pixel
// in the screen plane, leaving dolly, angles and twist alone.
TEST(CameraPan, MovesLookAtInTheScreenPlane)
{
    struct Case { float elevation, azimuth, dolly, twist; int dx, dy; };
    const Case cases[] = {
        {0.2f, 3.1415927f, -20, 0, 10, 0},
        {0.2f, 3.1415927f, -5, 0, 0, -10},          // the gain does not depend on distance
        {0.7f, 1.1f, -8, 0.4f, 7, 24},
        {2.0f, -0.5f, 15, -1.2f, -30, 40},           // past the pole, positive dolly
    };
    for (const Case& c : cases) {
        Camera camera;
        camera.setElevation(c.elevation);
        camera.setAzimuth(c.azimuth);
        camera.setDolly(c.dolly);
        camera.setTwist(c.twist);
        camera.setLookAt(Vec3f(1, 2, 3));
        camera.computeEyeAndUp();
        const Vec3f offsetBefore = camera.getEye() - camera.getLookAt();
        const Vec3f upBefore = camera.getUp();

        camera.mouseDown(PAN, 100, 100);
        camera.mouseDrag(100 + c.dx, 100 + c.dy);
        EXPECT_FLOAT_EQ(camera.getElevation(), c.elevation);
        EXPECT_FLOAT_EQ(camera.getAzimuth(), c.azimuth);
        EXPECT_FLOAT_EQ(camera.getDolly(), c.dolly);
        EXPECT_FLOAT_EQ(camera.getTwist(), c.twist);
        EXPECT_TRUE(camera.isDirty());

        const Vec3f moved = camera.getLookAt() - Vec3f(1, 2, 3);
        EXPECT_NEAR(moved.length(), 0.03 * std::hypot(c.dx, c.dy), 1e-5);
        EXPECT_NEAR(dot(moved, offsetBefore), 0.0f, 1e-4);       // in the screen plane
        // Right on screen is up x offset; the pointer's dx moves the look-at
        // point the other way, and dy (down) moves it up.
        const Vec3f right = upBefore.cross(offsetBefore).normalized();
        EXPECT_NEAR(dot(moved, right), -0.03 * c.dx, 1e-5);

        camera.computeEyeAndUp();
        const Vec3f offsetAfter = camera.getEye() - camera.getLookAt();
        EXPECT_NEAR((offsetAfter - offsetBefore).length(), 0.0f, 1e-5);
    }
}

TEST(CameraPan, DefaultCameraDirections)
{
    Camera camera;
    camera.mouseDown(PAN, 0, 0);
    camera.mouseDrag(10, 0);              // pointer right: scene right, look-at left
    EXPECT_NEAR(camera.getLookAt().x, -0.3f, 1e-6);
    EXPECT_NEAR(camera.getLookAt().y, 0.0f, 1e-6);
    EXPECT_NEAR(camera.getLookAt().z, 0.0f, 1e-6);
    camera.mouseDrag(10, 10);             // pointer down: look-at up
    EXPECT_GT(camera.getLookAt().y, 0.29f);
}

// With the eye on the look-at point (dolly 0), or the up vector along the
// line of sight, there is no screen plane: the look-at point stays as it was.
TEST(CameraPan, DegenerateGeometryLeavesLookAtUnchanged)
{
    Camera onPoint;
    onPoint.setLookAt(Vec3f(1, 2, 3));
    onPoint.setDolly(0);
    onPoint.mouseDown(PAN, 0, 0);
    onPoint.mouseDrag(10, 10);
    EXPECT_TRUE(isFinite(onPoint.getLookAt()));
    EXPECT_FLOAT_EQ(onPoint.getLookAt().x, 1.0f);
    EXPECT_FLOAT_EQ(onPoint.getLookAt().y, 2.0f);
    EXPECT_FLOAT_EQ(onPoint.getLookAt().z, 3.0f);

    // Straight above the look-at point: far from the origin, the tiny x and z
    // parts of the eye offset vanish in rounding, so the offset is (0, 20, 0)
    // and parallel to up = (0, 1, 0).
    Camera above;
    above.setLookAt(Vec3f(1e6f, 0, 1e6f));
    above.setElevation(1.5707963705062866f);
    above.computeEyeAndUp();
    const Vec3f offset = above.getEye() - above.getLookAt();
    ASSERT_EQ(above.getUp().cross(offset).length(), 0.0f) << "the set-up must be degenerate";
    ASSERT_GT(offset.length(), 0.0f);
    above.mouseDown(PAN, 0, 0);
    above.mouseDrag(25, -5);
    EXPECT_TRUE(isFinite(above.getLookAt()));
    EXPECT_EQ(above.getLookAt().x, 1e6f);
    EXPECT_EQ(above.getLookAt().y, 0.0f);
    EXPECT_EQ(above.getLookAt().z, 1e6f);
    EXPECT_FLOAT_EQ(above.getDolly(), -20.0f);
}

// applyLookAt multiplies onto the current matrix the same transform that
// gluLookAt builds.
class CameraLookAt : public GlTest {
protected:
    // Model-view matrix after `apply`, starting from a non-identity matrix.
    template <typename Apply>
    void matrixAfter(Apply apply, GLdouble out[16])
    {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslated(0.5, -1, 2);
        glRotated(30, 1, 2, 3);
        apply();
        glGetDoublev(GL_MODELVIEW_MATRIX, out);
    }
    void expectSameMatrix(const GLdouble a[16], const GLdouble b[16], const char* what)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-4 * (1 + std::fabs(b[i]))) << what << ", element " << i;
    }
};

TEST_F(CameraLookAt, MatchesGluLookAt)
{
    struct Case { Vec3f eye, at, up; };
    const Case cases[] = {
        {{0, 3.97339f, 19.60133f}, {0, 0, 0}, {0, 1, 0}},
        {{5, -2, 1}, {1, 1, 1}, {0.3f, 2, 0}},       // up not of unit length
        {{-3, 10, -4}, {2, -1, 6}, {-0.6f, -0.8f, 0}},
        {{0, 0, 0.5f}, {0, 0, -30}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        GLdouble mine[16], glu[16];
        matrixAfter([&] { Camera::applyLookAt(c.eye, c.at, c.up); }, mine);
        matrixAfter([&] {
            gluLookAt(c.eye.x, c.eye.y, c.eye.z, c.at.x, c.at.y, c.at.z, c.up.x, c.up.y, c.up.z);
        }, glu);
        expectSameMatrix(mine, glu, "look-at");
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// applyViewingTransform re-derives eye and up when a setter made them stale.
TEST_F(CameraLookAt, ViewingTransformUsesCurrentParameters)
{
    Camera reference;
    reference.setAzimuth(1.0f);
    reference.setTwist(0.3f);
    reference.setLookAt(Vec3f(1, 0, -2));
    reference.computeEyeAndUp();

    Camera camera;
    camera.computeEyeAndUp();
    camera.setAzimuth(1.0f);
    camera.setTwist(0.3f);
    camera.setLookAt(Vec3f(1, 0, -2));
    ASSERT_TRUE(camera.isDirty());

    GLdouble mine[16], glu[16];
    matrixAfter([&] { camera.applyViewingTransform(); }, mine);
    EXPECT_FALSE(camera.isDirty());
    const Vec3f e = reference.getEye(), a = reference.getLookAt(), u = reference.getUp();
    matrixAfter([&] { gluLookAt(e.x, e.y, e.z, a.x, a.y, a.z, u.x, u.y, u.z); }, glu);
    expectSameMatrix(mine, glu, "viewing transform");
}
