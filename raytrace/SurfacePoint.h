// What the shader needs to know about a hit: the point, the normals facing
// the incoming ray, whether the ray enters the object, and the material
// there (per-corner materials blended, pictures sampled at the hit's (u, v)).
#pragma once

#include "raytrace/Bvh.h"
#include "raytrace/Scene.h"

struct SurfacePoint {
    Vec3 point;
    Vec3 normal;             // unit shading normal (smooth on meshes with normals), facing the ray
    Vec3 geometric;          // unit normal of the surface itself, facing the ray
    bool entering = true;    // the ray meets the outside of the surface (its outward normal faces the ray)
    Material material;
    bool modulated = false;  // the lit colour is multiplied by `modulate` (a captured GL texture)
    Vec3 modulate{1, 1, 1};
};

SurfacePoint describeHit(const Scene& scene, const Bvh& bvh, const Ray& ray, const Hit& hit);

// The material's transmissive colour at a hit, for shadow rays, without the rest.
Vec3 transmissionAt(const Scene& scene, const Bvh& bvh, const Ray& ray, const Hit& hit);
