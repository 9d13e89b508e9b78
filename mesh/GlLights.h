// The lights a draw left in the GL state, read back by every capture (the
// mesh exports and the ray traced pictures) with one rule: with lighting
// off nothing is lit; otherwise each enabled light whose position in eye
// coordinates gives a direction (finite, not zero) counts. GL keeps light
// positions in eye coordinates, and w = 0 makes a light directional.
#pragma once

#include <vector>

struct GlLight {
    float position[4];   // eye space; w = 0: a direction towards the light
    float diffuse[4];
    float ambient[4];
};

struct GlLights {
    float modelAmbient[4] = {0, 0, 0, 0};   // the light model's ambient; zero with lighting off
    std::vector<GlLight> lights;            // the enabled ones, in light order
};

GlLights readGlLights();
