// Records what one creature draw sends to GL, for the benchmark's floor.
// Usage: draw_record WIDTH HEIGHT QUALITY(0-3) OUTPUT
//
// This program defines the immediate-mode entry points itself (glBegin,
// glEnd, glNormal*, glTexCoord2f, glVertex*). Being in the executable, they
// take precedence over libGL's for every caller, GLU's quadrics included; each
// notes the call and passes it on to the real function found with
// dlsym(RTLD_NEXT). At glBegin it reads the model-view matrix, the current
// normal and texture coordinates and the front material, so every vertex is
// stored in eye coordinates with its eye-space normal. The interposers live
// only in this separate program, so the benchmark's own immediate-mode draws
// pay nothing for them.
#include "DrawRecording.h"

#include "app/ControlSpec.h"
#include "app/Controls.h"
#include "app/ModelerApplication.h"
#include "creature/CreatureView.h"
#include "draw/DrawSettings.h"
#include "view/HeadlessContext.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace {

bool recording = false;
DrawRecording captured;
double modelView[16];       // column-major, read at glBegin
double normalMatrix[3][3];  // inverse transpose of its upper 3 x 3, row-major
float currentNormal[3];     // object space, as last given
float currentTexCoord[2];

template <typename Fn>
Fn realFunction(const char* name)
{
    void* address = dlsym(RTLD_NEXT, name);
    if (address == nullptr) {
        std::fprintf(stderr, "draw_record: no %s in the GL library\n", name);
        std::exit(1);
    }
    return reinterpret_cast<Fn>(address);
}

// Inverse transpose of the model-view's upper 3 x 3, the matrix GL takes
// normals to eye space with.
void computeNormalMatrix()
{
    double a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = modelView[c * 4 + r];
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1])
                       - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
                       + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    // Cofactor matrix divided by the determinant is the inverse transpose.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            normalMatrix[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
        }
}

void noteVertex(double x, double y, double z)
{
    if (!recording)
        return;
    RecordedVertex v;
    for (int r = 0; r < 3; ++r) {
        v.position[r] = float(modelView[r] * x + modelView[4 + r] * y + modelView[8 + r] * z
                              + modelView[12 + r]);
        v.normal[r] = float(normalMatrix[r][0] * currentNormal[0] + normalMatrix[r][1] * currentNormal[1]
                            + normalMatrix[r][2] * currentNormal[2]);
    }
    v.texCoord[0] = currentTexCoord[0];
    v.texCoord[1] = currentTexCoord[1];
    captured.vertices.push_back(v);
}

}  // namespace

extern "C" {

void glBegin(GLenum mode)
{
    static auto real = realFunction<void (*)(GLenum)>("glBegin");
    if (recording) {
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        computeNormalMatrix();
        glGetFloatv(GL_CURRENT_NORMAL, currentNormal);
        GLfloat tex[4];
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, tex);
        currentTexCoord[0] = tex[0];
        currentTexCoord[1] = tex[1];
        RecordedBatch batch{};
        batch.mode = mode;
        batch.first = uint32_t(captured.vertices.size());
        batch.textured = glIsEnabled(GL_TEXTURE_2D) ? 1 : 0;
        glGetMaterialfv(GL_FRONT, GL_DIFFUSE, batch.diffuse);
        glGetMaterialfv(GL_FRONT, GL_AMBIENT, batch.ambient);
        captured.batches.push_back(batch);
    }
    real(mode);
}

void glEnd()
{
    static auto real = realFunction<void (*)()>("glEnd");
    real();
    if (recording && !captured.batches.empty()) {
        RecordedBatch& batch = captured.batches.back();
        batch.count = uint32_t(captured.vertices.size()) - batch.first;
    }
}

void glNormal3f(GLfloat x, GLfloat y, GLfloat z)
{
    static auto real = realFunction<void (*)(GLfloat, GLfloat, GLfloat)>("glNormal3f");
    currentNormal[0] = x;
    currentNormal[1] = y;
    currentNormal[2] = z;
    real(x, y, z);
}

void glNormal3fv(const GLfloat* v)
{
    glNormal3f(v[0], v[1], v[2]);
}

void glNormal3d(GLdouble x, GLdouble y, GLdouble z)
{
    glNormal3f(GLfloat(x), GLfloat(y), GLfloat(z));   // GL keeps normals as floats too
}

void glTexCoord2f(GLfloat s, GLfloat t)
{
    static auto real = realFunction<void (*)(GLfloat, GLfloat)>("glTexCoord2f");
    currentTexCoord[0] = s;
    currentTexCoord[1] = t;
    real(s, t);
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    static auto real = realFunction<void (*)(GLfloat, GLfloat, GLfloat)>("glVertex3f");
    noteVertex(x, y, z);
    real(x, y, z);
}

void glVertex3fv(const GLfloat* v)
{
    glVertex3f(v[0], v[1], v[2]);
}

void glVertex2f(GLfloat x, GLfloat y)
{
    glVertex3f(x, y, 0);
}

void glVertex2fv(const GLfloat* v)
{
    glVertex3f(v[0], v[1], 0);
}

void glVertex3d(GLdouble x, GLdouble y, GLdouble z)
{
    static auto real = realFunction<void (*)(GLdouble, GLdouble, GLdouble)>("glVertex3d");
    noteVertex(x, y, z);
    real(x, y, z);
}

}  // extern "C"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: draw_record WIDTH HEIGHT QUALITY(0-3) OUTPUT\n");
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int quality = std::atoi(argv[3]);
    if (width <= 0 || height <= 0 || quality < HIGH || quality > POOR) {
        std::fprintf(stderr, "draw_record: bad size or quality\n");
        return 2;
    }

    HeadlessContext context;
    if (!context.create(width, height)) {
        std::fprintf(stderr, "draw_record: %s\n", context.error().c_str());
        return 1;
    }
    static ControlSpec controls[NUM_CONTROLS];
    fillControlTable(controls);
    ModelerView* view = ModelerApplication::instance()->InitHeadless(
        createCreatureView, controls, NUM_CONTROLS, width, height);
    setQuality(Quality(quality));

    view->draw();   // loads the ground texture outside the recording
    recording = true;
    view->draw();
    recording = false;

    if (!saveDrawRecording(argv[4], captured)) {
        std::fprintf(stderr, "draw_record: cannot write %s\n", argv[4]);
        return 1;
    }
    delete view;
    return 0;
}
