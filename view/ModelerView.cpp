// Mouse handling and the default draw of the modeler's GL view.
#include "view/ModelerView.h"

#include <FL/Fl.H>
#include <GL/gl.h>
#include <GL/glu.h>

namespace {
// Two fixed white directional lights (w = 0), given after the viewing
// transform so they stay put in the scene as the camera orbits.
const GLfloat kLight0Position[4] = {4, 2, -4, 0};
const GLfloat kLight0Diffuse[4] = {1, 1, 1, 1};
const GLfloat kLight1Position[4] = {-2, 1, 5, 0};
const GLfloat kLight1Diffuse[4] = {1, 1, 1, 1};
}  // namespace

ModelerView::ModelerView(int x, int y, int w, int h, const char* label)
    : Fl_Gl_Window(x, y, w, h, label), camera(new Camera)
{
}

ModelerView::~ModelerView()
{
    delete camera;
}

int ModelerView::handle(int event)
{
    const int x = Fl::event_x();
    const int y = Fl::event_y();
    const int button = Fl::event_button();

    switch (event) {
    case FL_PUSH:
        if (button == FL_LEFT_MOUSE)
            camera->mouseDown(ROTATE, x, y);
        else if (button == FL_MIDDLE_MOUSE)
            camera->mouseDown(PAN, x, y);
        else if (button == FL_RIGHT_MOUSE)
            camera->mouseDown(DOLLY, x, y);
        break;
    case FL_RELEASE:
        if (button == FL_LEFT_MOUSE || button == FL_MIDDLE_MOUSE || button == FL_RIGHT_MOUSE)
            camera->mouseUp(x, y);
        break;
    case FL_DRAG:
        camera->mouseDrag(x, y);
        break;
    case FL_MOUSEWHEEL:
        camera->mouseWheel(Fl::event_dy());
        break;
    default:
        return 0;
    }
    redraw();
    return 1;
}

namespace {
int viewportRowsBelow = 0;   // set only by tools drawing in bands; read by setUpViewFrame
}  // namespace

void setViewportRowsBelow(int rows)
{
    viewportRowsBelow = rows;
}

void setUpViewFrame(int width, int height, bool contextValid, Camera& camera)
{
    if (!contextValid) {
        glShadeModel(GL_SMOOTH);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_LIGHT1);
        glEnable(GL_NORMALIZE);
    }
    glViewport(0, -viewportRowsBelow, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(30.0, double(width) / double(height), 1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);  // default clear colour: black
    camera.applyViewingTransform();
}

void ModelerView::draw()
{
    setUpViewFrame(w(), h(), valid(), *camera);
    glLightfv(GL_LIGHT0, GL_POSITION, kLight0Position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, kLight0Diffuse);
    glLightfv(GL_LIGHT1, GL_POSITION, kLight1Position);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, kLight1Diffuse);
}
