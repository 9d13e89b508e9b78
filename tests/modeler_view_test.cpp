// The GL view: which mouse events reach the camera and how, which are left to
// the toolkit, and the GL state the default draw leaves behind.
#include "tests/support/TestSupport.h"
#include "view/ModelerView.h"

#include <FL/Fl.H>
#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>
#include <cstdlib>

namespace {

// The toolkit keeps the current event's data in public statics; handle()
// reads them through Fl::event_x() and friends. Button n is FL_Button + n.
int send(ModelerView& view, int event, int x = 0, int y = 0, int button = 0, int dy = 0)
{
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_keysym = FL_Button + button;
    Fl::e_dy = dy;
    return view.handle(event);
}

const int kOtherEvents[] = {FL_KEYDOWN, FL_KEYUP, FL_FOCUS, FL_UNFOCUS, FL_ENTER, FL_LEAVE,
                            FL_MOVE, FL_SHORTCUT, FL_SHOW, FL_HIDE, FL_CLOSE, FL_PASTE,
                            FL_DND_ENTER, FL_NO_EVENT};

}  // namespace

// A view that is never shown works without any display.
class ViewMouse : public ::testing::Test {
protected:
    ModelerView view{0, 0, 340, 296, "ModelerView"};
    Camera& camera() { return *view.camera; }
};

TEST_F(ViewMouse, PressPicksTheDragModeByButton)
{
    struct Case { int button; MouseMode mode; };
    const Case cases[] = {{FL_LEFT_MOUSE, ROTATE}, {FL_MIDDLE_MOUSE, PAN}, {FL_RIGHT_MOUSE, DOLLY},
                          {4, NONE}, {5, NONE}, {0, NONE}};
    for (const Case& c : cases) {
        ModelerView fresh(0, 0, 340, 296);
        EXPECT_EQ(send(fresh, FL_PUSH, 30, 40, c.button), 1) << "button " << c.button;
        EXPECT_EQ(fresh.camera->getMouseMode(), c.mode) << "button " << c.button;
        EXPECT_FALSE(fresh.camera->isDirty());
    }
}

// The press position is where the first drag step is measured from; a press
// of another button does not move it.
TEST_F(ViewMouse, PressPositionStartsTheDrag)
{
    send(view, FL_PUSH, 30, 40, FL_RIGHT_MOUSE);
    EXPECT_EQ(send(view, FL_PUSH, 300, 250, 4), 1);
    EXPECT_EQ(camera().getMouseMode(), DOLLY);
    EXPECT_EQ(send(view, FL_DRAG, 31, 50, FL_RIGHT_MOUSE), 1);
    EXPECT_NEAR(camera().getDolly(), -20.0f - 10 * 0.08f, 1e-5);
}

TEST_F(ViewMouse, ReleaseOfAButtonEndsTheMode)
{
    struct Case { int button; MouseMode after; };
    const Case cases[] = {{FL_LEFT_MOUSE, NONE}, {FL_MIDDLE_MOUSE, NONE}, {FL_RIGHT_MOUSE, NONE},
                          {4, PAN}, {5, PAN}};
    for (const Case& c : cases) {
        ModelerView fresh(0, 0, 340, 296);
        send(fresh, FL_PUSH, 10, 10, FL_MIDDLE_MOUSE);
        EXPECT_EQ(send(fresh, FL_RELEASE, 500, -3, c.button), 1) << "button " << c.button;
        EXPECT_EQ(fresh.camera->getMouseMode(), c.after) << "button " << c.button;
    }
}

TEST_F(ViewMouse, DragStepsTheCameraWhateverButtonIsReported)
{
    send(view, FL_PUSH, 100, 100, FL_LEFT_MOUSE);
    EXPECT_EQ(send(view, FL_DRAG, 109, 100, 5), 1);
    EXPECT_NEAR(camera().getAzimuth(), 3.1415927f - 9 * 0.011111111f, 1e-6);
    EXPECT_EQ(send(view, FL_DRAG, 109, 118, 0), 1);
    EXPECT_NEAR(camera().getElevation(), 0.2f + 18 * 0.011111111f, 1e-6);
}

// Left then right: the second press switches to dolly; releasing either
// button ends the mode and the other button's drags then change nothing.
TEST_F(ViewMouse, SecondButtonSwitchesModeAndEitherReleaseEndsIt)
{
    send(view, FL_PUSH, 100, 100, FL_LEFT_MOUSE);
    send(view, FL_PUSH, 100, 100, FL_RIGHT_MOUSE);
    EXPECT_EQ(camera().getMouseMode(), DOLLY);
    send(view, FL_DRAG, 100, 110, FL_RIGHT_MOUSE);
    EXPECT_NEAR(camera().getDolly(), -20.8f, 1e-5);
    EXPECT_FLOAT_EQ(camera().getElevation(), 0.2f);     // no rotation mixed in

    send(view, FL_RELEASE, 100, 110, FL_LEFT_MOUSE);
    EXPECT_EQ(camera().getMouseMode(), NONE);
    camera().computeEyeAndUp();
    send(view, FL_DRAG, 160, 180, FL_RIGHT_MOUSE);
    EXPECT_FALSE(camera().isDirty());
    EXPECT_NEAR(camera().getDolly(), -20.8f, 1e-5);
    EXPECT_FLOAT_EQ(camera().getAzimuth(), 3.1415927f);
}

TEST_F(ViewMouse, WheelTwistsAndRecomputes)
{
    EXPECT_EQ(send(view, FL_MOUSEWHEEL, 0, 0, 0, 2), 1);
    EXPECT_NEAR(camera().getTwist(), 0.4, 1e-6);
    EXPECT_EQ(send(view, FL_MOUSEWHEEL, 0, 0, 0, -1), 1);
    EXPECT_NEAR(camera().getTwist(), 0.2, 1e-6);

    camera().setElevation(2.0f);                          // eye and up now stale
    EXPECT_EQ(send(view, FL_MOUSEWHEEL, 0, 0, 0, 0), 1);  // no twist change, still recomputed
    EXPECT_FALSE(camera().isDirty());
    EXPECT_LT(camera().getUp().y, 0.0f);
}

TEST_F(ViewMouse, OtherEventsAreLeftToTheToolkit)
{
    send(view, FL_PUSH, 100, 100, FL_LEFT_MOUSE);
    for (int event : kOtherEvents) {
        EXPECT_EQ(send(view, event, 250, 10, FL_RIGHT_MOUSE, 3), 0) << "event " << event;
        EXPECT_EQ(camera().getMouseMode(), ROTATE) << "event " << event;
        EXPECT_FALSE(camera().isDirty()) << "event " << event;
        EXPECT_FLOAT_EQ(camera().getTwist(), 0.0f);
    }
    send(view, FL_DRAG, 100, 109, FL_LEFT_MOUSE);          // still measured from the press
    EXPECT_NEAR(camera().getElevation(), 0.2f + 9 * 0.011111111f, 1e-6);
}

// A redraw request only registers on a window that is on screen, so this one
// needs an X display (the test command provides one through xvfb-run).
TEST(ViewRedraw, TheFourMouseEventsRedrawAndOthersDoNot)
{
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0')
        GTEST_SKIP() << "no X display: redraw requests are dropped for windows not on screen";
    ModelerView view(0, 0, 120, 90, "ModelerView");
    view.show();
    auto settle = [&view] {
        for (int i = 0; i < 400 && (!view.shown() || view.damage() != 0); ++i)
            Fl::wait(0.05);
        return view.shown() && view.damage() == 0;
    };
    ASSERT_TRUE(settle()) << "the view was never drawn";

    struct Case { int event, button, dy; };
    const Case cases[] = {{FL_PUSH, FL_LEFT_MOUSE, 0}, {FL_DRAG, FL_LEFT_MOUSE, 0},
                          {FL_RELEASE, FL_LEFT_MOUSE, 0}, {FL_MOUSEWHEEL, 0, 1},
                          {FL_PUSH, 4, 0}, {FL_RELEASE, 5, 0}, {FL_MOUSEWHEEL, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(send(view, c.event, 20, 30, c.button, c.dy), 1);
        EXPECT_NE(view.damage(), 0) << "event " << c.event << ", button " << c.button;
        ASSERT_TRUE(settle());
    }
    for (int event : {FL_KEYDOWN, FL_ENTER, FL_LEAVE, FL_MOVE, FL_FOCUS}) {
        EXPECT_EQ(send(view, event, 20, 30, FL_LEFT_MOUSE), 0);
        EXPECT_EQ(view.damage(), 0) << "event " << event;
    }
    view.hide();
}

// The default draw, run directly in a headless context on a view that is
// smaller than the context and never shown.
class ViewDraw : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        view.camera->setAzimuth(2.2f);   // a viewing transform that is not a plain rotation about y
        view.camera->setElevation(0.6f);
        view.camera->setTwist(0.35f);
        view.camera->setLookAt(Vec3f(1, -2, 0.5f));
    }

    void expectProjection(double aspect)
    {
        GLdouble drawn[16], expected[16];
        glGetDoublev(GL_PROJECTION_MATRIX, drawn);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
            glLoadIdentity();
            gluPerspective(30.0, aspect, 1.0, 100.0);
            glGetDoublev(GL_PROJECTION_MATRIX, expected);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(drawn[i], expected[i], 1e-6 * (1 + std::fabs(expected[i]))) << "element " << i;
    }

    void expectViewport(int w, int h)
    {
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], 0);
        EXPECT_EQ(viewport[1], 0);
        EXPECT_EQ(viewport[2], w);
        EXPECT_EQ(viewport[3], h);
    }

    static const GLenum kSetUpCaps[5];
    ModelerView view{0, 0, 200, 100};
};

const GLenum ViewDraw::kSetUpCaps[5] = {GL_DEPTH_TEST, GL_LIGHTING, GL_LIGHT0, GL_LIGHT1, GL_NORMALIZE};

TEST_F(ViewDraw, FreshContextGetsStateViewportAndProjection)
{
    ASSERT_FALSE(view.valid());
    glShadeModel(GL_FLAT);
    glMatrixMode(GL_TEXTURE);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    view.draw();

    for (GLenum cap : kSetUpCaps)
        EXPECT_TRUE(glIsEnabled(cap)) << "capability 0x" << std::hex << cap;
    GLint shadeModel = 0, matrixMode = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(shadeModel, GL_SMOOTH);
    EXPECT_EQ(matrixMode, GL_MODELVIEW);
    expectViewport(200, 100);
    expectProjection(2.0);

    // The model-view matrix is the camera's look-at transform alone.
    GLdouble drawn[16], expected[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, drawn);
    const Vec3f e = view.camera->getEye(), a = view.camera->getLookAt(), u = view.camera->getUp();
    glLoadIdentity();
    gluLookAt(e.x, e.y, e.z, a.x, a.y, a.z, u.x, u.y, u.z);
    glGetDoublev(GL_MODELVIEW_MATRIX, expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(drawn[i], expected[i], 1e-4 * (1 + std::fabs(expected[i]))) << "element " << i;

    // Buffers are cleared with whatever clear colour is current.
    unsigned char pixel[3] = {9, 9, 9};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(50, 50, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[2], 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ViewDraw, ValidContextKeepsItsState)
{
    view.valid(1);
    for (GLenum cap : kSetUpCaps)
        glDisable(cap);
    glShadeModel(GL_FLAT);
    view.draw();
    for (GLenum cap : kSetUpCaps)
        EXPECT_FALSE(glIsEnabled(cap)) << "capability 0x" << std::hex << cap;
    GLint shadeModel = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
    EXPECT_EQ(shadeModel, GL_FLAT);
    expectViewport(200, 100);
}

TEST_F(ViewDraw, ResizeRepeatsTheSetUpWithTheNewSize)
{
    view.valid(1);
    view.size(90, 180);
    EXPECT_FALSE(view.valid());
    glDisable(GL_LIGHTING);
    view.draw();
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    expectViewport(90, 180);
    expectProjection(0.5);
}

// GL stores a light's position in eye coordinates, transformed by the
// model-view matrix at the time of the call. Set after the viewing transform,
// the lights' directions are the scene directions seen through the camera.
TEST_F(ViewDraw, LightsAreFixedInTheScene)
{
    view.draw();
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    struct Light { GLenum light; GLfloat scene[4]; };
    const Light lights[] = {{GL_LIGHT0, {4, 2, -4, 0}}, {GL_LIGHT1, {-2, 1, 5, 0}}};
    for (const Light& l : lights) {
        GLfloat position[4], diffuse[4];
        glGetLightfv(l.light, GL_POSITION, position);
        glGetLightfv(l.light, GL_DIFFUSE, diffuse);
        for (int r = 0; r < 4; ++r) {
            float eye = 0;
            for (int c = 0; c < 4; ++c)
                eye += m[r + 4 * c] * l.scene[c];
            EXPECT_NEAR(position[r], eye, 1e-4) << "light " << l.light - GL_LIGHT0 << ", component " << r;
            EXPECT_EQ(diffuse[r], 1.0f);
        }
        // The camera turns the scene, so eye and scene directions differ.
        EXPECT_GT(std::fabs(position[0] - l.scene[0]) + std::fabs(position[2] - l.scene[2]), 0.5f);
    }
}
