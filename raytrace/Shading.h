// Whitted ray tracing. For each hit, with N the normal facing the ray, V
// towards the eye, L towards the light, R the mirror of L about N, all
// products per colour channel:
//
//   colour = ke + ka Ia + sum over lights  A_dist A_shadow I_light (kd max(0, N.L) + ks max(0, V.R)^n)
//            + kr trace(mirror ray) + kt trace(refracted ray)
//
// n is the shininess above 1, 128 x the shininess at most 1; A_dist is
// min(1, 1 / (a + b d + c d^2)) for a point light (1 when that is not
// positive), 1 for a directional one; A_shadow is the product of the
// transmissive colours of the surfaces between the point and the light.
// The refracted ray follows Snell's law from 1 to `index` entering an
// object and back leaving it; total internal reflection gives the mirror
// ray instead. A ray that meets nothing gives the background. A material
// with a modulating texture (a captured GL scene) has its lit colour clamped
// and multiplied by the texel, as GL does.
#pragma once

#include "raytrace/Bvh.h"
#include "raytrace/Scene.h"

struct TraceSettings {
    int depth = 5;               // reflected or refracted bounces; 0: the direct term only
    double threshold = 0.001;    // a branch whose weight (largest channel of the kr, kt product) is below is not traced
    Vec3 background;             // the colour of a ray that meets nothing
};

// The colour of a primary ray, clamped to [0, 1] per channel.
Vec3 traceRay(const Scene& scene, const Bvh& bvh, const Ray& ray, const TraceSettings& settings);

// traceRay with the default settings.
Vec3 shadeRay(const Scene& scene, const Bvh& bvh, const Ray& ray);

// Snell's law: the refracted direction of the unit direction `d` at a
// surface of unit normal `n` facing it, going from index n1 to n2; false at
// total internal reflection.
bool refractDirection(Vec3 d, Vec3 n, double n1, double n2, Vec3& refracted);
