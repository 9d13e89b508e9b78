// Reading the enabled lights back from GL.
#include "mesh/GlLights.h"

#include <GL/gl.h>
#include <cmath>

// Copies the lighting state out of the current GL context, which must still hold what the draw
// set, and changes nothing in it.
GlLights readGlLights()
{
    GlLights read;
    if (!glIsEnabled(GL_LIGHTING))
        return read;
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, read.modelAmbient);
    // GL guarantees at least eight lights.
    GLint count = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLenum light = GLenum(GL_LIGHT0 + i);
        if (!glIsEnabled(light))
            continue;
        GlLight out;
        glGetLightfv(light, GL_POSITION, out.position);
        glGetLightfv(light, GL_DIFFUSE, out.diffuse);
        glGetLightfv(light, GL_AMBIENT, out.ambient);
        const double length = std::sqrt(double(out.position[0]) * out.position[0]
                                        + double(out.position[1]) * out.position[1]
                                        + double(out.position[2]) * out.position[2]);
        // The negated test also rejects a NaN length. The fourth component, w, plays no part in
        // it.
        if (!(length > 0) || !std::isfinite(length))
            continue;   // no direction to light from
        read.lights.push_back(out);
    }
    return read;
}
