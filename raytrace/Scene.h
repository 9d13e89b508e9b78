// The ray tracer's scene: a flat list of shapes with their matrices and
// materials, the directional lights, the file's camera and any textures.
#pragma once

#include "raytrace/Material.h"
#include "raytrace/TriangleSet.h"
#include "raytrace/Vec.h"

#include <cstdint>
#include <vector>

enum QuadricKind : std::uint8_t { SPHERE, CONE };

// A unit sphere, or the capped cone along +z from z = 0 (radius r0) to
// z = height (radius r1), under an affine matrix from object to world space.
struct Quadric {
    Affine toWorld;
    Affine toObject;         // the inverse of toWorld
    QuadricKind kind = SPHERE;
    double height = 0, r0 = 0, r1 = 0;   // cone only
    Material material;
};

struct DirectionalLight {
    Vec3 towardLight;        // unit vector pointing at the light
    Vec3 color;
};

struct SceneCamera {
    double fovDeg = 30;      // vertical field of view
    Vec3 position;
    Vec3 direction{0, 0, -1};
};

// 8-bit RGB texels; row 0 holds t = 0 (the layout GL stores and returns).
struct Texture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

struct Scene {
    SceneCamera camera;
    std::vector<DirectionalLight> lights;
    std::vector<Quadric> quadrics;
    TriangleSet triangles;   // two-sided, in world space
    std::vector<Texture> textures;
    int skippedShapes = 0;   // shapes under a singular matrix: flat, left out
};

// Adds a quadric under `toWorld`; a singular matrix only counts it as skipped.
void addQuadric(Scene& scene, const Affine& toWorld, QuadricKind kind, double height, double r0,
                double r1, const Material& material);
// Adds the triangle a, b, c (world space); a degenerate one is left out.
void addTriangle(Scene& scene, Vec3 a, Vec3 b, Vec3 c, const Material& material,
                 const float st[3][2] = nullptr);
