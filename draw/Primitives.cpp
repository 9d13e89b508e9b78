// Immediate-mode primitives. A fresh GLU quadric is made and deleted around
// every sphere, cylinder side and disk; nothing is cached between draws, so a
// change of quality or render mode shows at the next draw.
#include "draw/Primitives.h"

#include "draw/DrawSettings.h"
#include "draw/PrimitiveSink.h"
#include "draw/RayFile.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace {

GLUquadric* newQuadric()
{
    GLUquadric* quadric = gluNewQuadric();
    gluQuadricDrawStyle(quadric, GLU_FILL);  // wireframe comes from the polygon mode
    gluQuadricTexture(quadric, GL_TRUE);
    return quadric;
}

int currentCount()
{
    return tessellationCount(DrawSettings::instance().quality);
}

}  // namespace

void emitSphere(double radius)
{
    applyRenderMode();
    if (DrawSettings::instance().rayFile != nullptr) {
        writeRaySphere(radius);
        return;
    }
    if (PrimitiveSink* sink = DrawSettings::instance().sink) {
        sink->sphere(radius);
        return;
    }
    const int n = currentCount();
    GLUquadric* quadric = newQuadric();
    gluSphere(quadric, radius, n, n);
    gluDeleteQuadric(quadric);
}

void emitCylinder(double height, double baseRadius, double topRadius)
{
    applyRenderMode();
    if (DrawSettings::instance().rayFile != nullptr) {
        writeRayCylinder(height, baseRadius, topRadius);
        return;
    }
    if (PrimitiveSink* sink = DrawSettings::instance().sink) {
        sink->cylinder(height, baseRadius, topRadius);
        return;
    }
    const int n = currentCount();
    GLUquadric* side = newQuadric();
    gluCylinder(side, baseRadius, topRadius, height, n, n);
    gluDeleteQuadric(side);

    if (baseRadius > 0) {  // base disk at z = 0, facing -z
        GLUquadric* base = newQuadric();
        gluQuadricOrientation(base, GLU_INSIDE);
        gluDisk(base, 0, baseRadius, n, n);
        gluDeleteQuadric(base);
    }
    if (topRadius > 0) {   // top disk at z = height, facing +z
        GLint savedMode;
        glGetIntegerv(GL_MATRIX_MODE, &savedMode);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
            glTranslated(0, 0, height);
            GLUquadric* top = newQuadric();
            gluQuadricOrientation(top, GLU_OUTSIDE);
            gluDisk(top, 0, topRadius, n, n);
            gluDeleteQuadric(top);
        glPopMatrix();
        glMatrixMode(savedMode);
    }
}

void emitTriangle(double x1, double y1, double z1,
                  double x2, double y2, double z2,
                  double x3, double y3, double z3)
{
    applyRenderMode();
    if (DrawSettings::instance().rayFile != nullptr) {
        writeRayTriangle(x1, y1, z1, x2, y2, z2, x3, y3, z3);
        return;
    }
    if (PrimitiveSink* sink = DrawSettings::instance().sink) {
        const double points[9] = {x1, y1, z1, x2, y2, z2, x3, y3, z3};
        sink->triangle(points);
        return;
    }
    const double ax = x2 - x1, ay = y2 - y1, az = z2 - z1;
    const double bx = x3 - x1, by = y3 - y1, bz = z3 - z1;
    glBegin(GL_TRIANGLES);
        glNormal3d(ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx);  // GL_NORMALIZE scales it
        glVertex3d(x1, y1, z1);
        glVertex3d(x2, y2, z2);
        glVertex3d(x3, y3, z3);
    glEnd();
}
