// Texture lookup as fixed-function GL does it with GL_LINEAR filtering and
// GL_REPEAT wrapping: the four texels around (s, t), weighted bilinearly.
#pragma once

#include "raytrace/Scene.h"

// The texel colour at (s, t) in [0, 1] per channel; white for an empty texture.
Vec3 sampleLinearRepeat(const Texture& texture, double s, double t);
