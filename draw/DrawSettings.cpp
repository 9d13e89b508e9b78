// Drawing settings singleton and the colour and render-mode setters.
#include "draw/DrawSettings.h"

#include <GL/gl.h>

// Holds the one record of colours, mode and quality that the drawing code shares, and turns parts
// of it into GL state. The colour setters store a value and may pass it to GL at once, whereas
// mode and quality wait in the record until a primitive calls applyRenderMode or
// tessellationCount.
DrawSettings& DrawSettings::instance()
{
    static DrawSettings* settings = new DrawSettings;  // lives for the whole process
    return *settings;
}

int tessellationCount(Quality quality)
{
    switch (quality) {
    case HIGH: return 32;
    case MEDIUM: return 20;
    case LOW: return 12;
    case POOR: return 8;
    }
    // A value that matches no case gets the MEDIUM count.
    return 20;
}

void setRenderMode(RenderMode mode)
{
    DrawSettings::instance().renderMode = mode;
}

void setQuality(Quality quality)
{
    DrawSettings::instance().quality = quality;
}

void setAmbient(float r, float g, float b)
{
    DrawSettings& s = DrawSettings::instance();
    s.ambient[0] = r;
    s.ambient[1] = g;
    s.ambient[2] = b;
    s.ambient[3] = 1;
    // The stored copy is filled in every mode because writeRayMaterial reads it instead of asking
    // GL.
    if (s.renderMode == NORMAL)
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, s.ambient);
}

void setDiffuse(float r, float g, float b)
{
    DrawSettings& s = DrawSettings::instance();
    s.diffuse[0] = r;
    s.diffuse[1] = g;
    s.diffuse[2] = b;
    s.diffuse[3] = 1;
    if (s.renderMode == NORMAL)
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, s.diffuse);
    else
        glColor3f(r, g, b);
}

void applyRenderMode()
{
    // Each case sets both polygon mode and shade model, since GL keeps them between primitives and
    // a switch of mode must leave nothing of the former one.
    switch (DrawSettings::instance().renderMode) {
    case NORMAL:
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glShadeModel(GL_SMOOTH);
        break;
    case WIREFRAME:
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glShadeModel(GL_FLAT);
        break;
    case FLAT_SHADED:
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glShadeModel(GL_FLAT);
        break;
    }
}
