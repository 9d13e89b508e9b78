// The colour of one ray: black background; at a hit the material's ambient
// plus, per directional light not blocked by a shadow ray, diffuse x light
// colour x max(0, n.l); a textured material multiplies the clamped result by
// its texel (as GL's GL_MODULATE does). Channels clamped to [0, 1].
#pragma once

#include "raytrace/Bvh.h"
#include "raytrace/Scene.h"

Vec3 shadeRay(const Scene& scene, const Bvh& bvh, const Ray& ray);
