// The creature scene: frame set-up with two lights coloured by the light
// sliders, the animation scripts, the textured ground slab and the body
// under the Height scale.
#include "creature/CreatureView.h"

#include "app/Controls.h"
#include "app/ModelerApplication.h"
#include "draw/DrawSettings.h"
#include "draw/PrimitiveSink.h"
#include "draw/TexturedBoxFaces.h"
#include "io/Bmp.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cstdio>
#include <cstdlib>

namespace {

// Scene lights, shared by every creature view. Directional (w = 0) and given
// after the camera transform, so they turn with the scene. setUpFrame writes
// the first three diffuse components from the light sliders at every draw.
GLfloat sceneLight0Position[4] = {4, 2, -4, 0};
GLfloat sceneLight1Position[4] = {-2, 1, 5, 0};
GLfloat sceneLightDiffuse[4] = {1, 1, 1, 1};

// The ground's texture, made at the first draw. groundTextureLoaded is set
// after the first attempt whether or not the image loaded: never retried.
GLuint groundTexture = 0;
bool groundTextureLoaded = false;
// Written by setGroundTexturePath (the batch tools), read by the load.
std::string groundTexturePath = "Textures/grass.bmp";

void loadGroundTexture()
{
    int width = 0, height = 0;
    unsigned char* pixels = nullptr;
    if (!groundTexturePath.empty()) {
        pixels = readBmp(groundTexturePath.c_str(), width, height);
        if (pixels == nullptr)
            std::fputs("Texture not loaded.\n", stdout);
    }
    glGenTextures(1, &groundTexture);
    glBindTexture(GL_TEXTURE_2D, groundTexture);
    if (pixels != nullptr)
        gluBuild2DMipmaps(GL_TEXTURE_2D, 3, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    // The mipmaps are built but GL_LINEAR minification does not use them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    std::free(pixels);
    groundTextureLoaded = true;
}

double control(int index)
{
    return ModelerApplication::instance()->controlValue(index);
}

}  // namespace

ModelerView* createCreatureView(int x, int y, int w, int h, const char* label)
{
    return new CreatureView(x, y, w, h, label);
}

void resetGroundTexture()
{
    groundTexture = 0;
    groundTextureLoaded = false;
}

void setGroundTexturePath(const std::string& path)
{
    groundTexturePath = path;
}

void CreatureView::setUpFrame()
{
    setUpViewFrame(w(), h(), valid(), *camera);
    sceneLightDiffuse[0] = GLfloat(control(RED_LIGHT));    // values above 1 pass unchanged
    sceneLightDiffuse[1] = GLfloat(control(GREEN_LIGHT));
    sceneLightDiffuse[2] = GLfloat(control(BLUE_LIGHT));
    glLightfv(GL_LIGHT0, GL_POSITION, sceneLight0Position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, sceneLightDiffuse);
    glLightfv(GL_LIGHT1, GL_POSITION, sceneLight1Position);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, sceneLightDiffuse);
}

void CreatureView::draw()
{
    setUpFrame();
    runWalkScript();
    runFlyScript();

    glTranslated(0, -3, 0);                      // whole scene down; not undone

    setAmbient(0.3f, 0.1f, 0.1f);                // ground material
    setDiffuse(0.7f, 0.5f, 0);
    glPushMatrix();
        glTranslated(-5, -0.82, -5);             // slab x -5..5, y -0.82..-0.62, z -5..5
        glEnable(GL_TEXTURE_2D);
        if (!groundTextureLoaded)
            loadGroundTexture();
        glBindTexture(GL_TEXTURE_2D, groundTexture);
        if (PrimitiveSink* sink = DrawSettings::instance().sink)
            sink->texturedBox(10, double(0.2f), 10);   // a capture takes the slab as it is
        else
            drawTexturedBox(10, double(0.2f), 10);
        glDisable(GL_TEXTURE_2D);
    glPopMatrix();

    setAmbient(0.1f, 0.1f, 0.1f);                // body material
    setDiffuse(0, 1, 0.5f);
    glPushMatrix();
        glScaled(1, control(HEIGHT), 1);         // Height scales the body only
        glPushMatrix();
            drawTorso();
        glPopMatrix();
        glPushMatrix();
            drawNeck();
        glPopMatrix();
        glPushMatrix();
            drawHead();
        glPopMatrix();
    glPopMatrix();
}

void drawTexturedBox(double sx, double sy, double sz)
{
    GLint savedMode;
    glGetIntegerv(GL_MATRIX_MODE, &savedMode);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
        glScaled(sx, sy, sz);
        glBegin(GL_QUADS);
        for (const TexturedBoxFace& face : kTexturedBoxFaces) {
            glNormal3d(face.nx, face.ny, face.nz);
            for (const TexturedBoxCorner& c : face.corners) {
                glTexCoord2f(c.s, c.t);
                glVertex3d(c.x, c.y, c.z);
            }
        }
        glEnd();
    glPopMatrix();
    glMatrixMode(savedMode);
}
