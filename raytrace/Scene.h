// The ray tracer's scene: a flat list of shapes with their matrices and
// material numbers, the materials they share, the lights, the file's camera
// and any textures.
#pragma once

#include "raytrace/Material.h"
#include "raytrace/TriangleSet.h"
#include "raytrace/Vec.h"

#include <cstdint>
#include <string>
#include <vector>

// The unit-sized primitives, in object space: the unit sphere; the cone
// along +z from z = 0 (radius r0) to z = height (radius r1), a cylinder when
// the radii are equal; the cube [-0.5, 0.5]^3; the square [-0.5, 0.5]^2 on z = 0.
enum QuadricKind : std::uint8_t { SPHERE, CONE, BOX, SQUARE };

// One primitive under an affine matrix from object to world space.
struct Quadric {
    Affine toWorld;
    Affine toObject;         // the inverse of toWorld
    QuadricKind kind = SPHERE;
    bool capped = true;      // cone only: whether its ends are closed by disks
    double height = 0, r0 = 0, r1 = 0;   // cone only
    std::uint32_t material = 0;          // Scene::materials index
};

struct DirectionalLight {
    Vec3 towardLight;        // unit vector pointing at the light
    Vec3 color;
};

// A light at a point whose intensity falls off with the distance d as
// min(1, 1 / (constant + linear d + quadratic d^2)).
struct PointLight {
    Vec3 position;
    Vec3 color;
    double constant = 0, linear = 0, quadratic = 1;
};

struct SceneCamera {
    double fovDeg = 30;      // vertical field of view
    Vec3 position;
    Vec3 direction{0, 0, -1};
    Vec3 up{0, 1, 0};        // made perpendicular to the direction by the camera
    double aspectRatio = 0;  // width / height the file asks for; 0: none (the picture's own)
};

// 8-bit RGB texels; row 0 holds t = 0 (the layout GL stores and returns,
// and the bottom row of a picture).
struct Texture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

struct Scene {
    SceneCamera camera;
    std::vector<DirectionalLight> lights;
    std::vector<PointLight> pointLights;
    Vec3 ambientLight{1, 1, 1};          // what each material's ambient colour is multiplied by
    std::vector<Quadric> quadrics;
    TriangleSet triangles;   // two-sided, in world space
    std::vector<Material> materials;     // shared by shapes; see internMaterial
    std::vector<Texture> textures;
    std::vector<std::string> textureFiles;   // the file of each texture, resolved, in the same order
    int skippedShapes = 0;   // shapes under a singular matrix: flat, left out
    bool transmissive = false;   // some material lets light through: shadows must look past surfaces
    bool modelerDialect = false; // the (first) file has the modeler's "Qel-raytracer" header
};

// The number of `material` in scene.materials: the last one when equal,
// otherwise a new entry (shapes read one after another mostly share one).
std::uint32_t internMaterial(Scene& scene, const Material& material);

// Adds a quadric under `toWorld`; a singular matrix only counts it as skipped.
void addQuadric(Scene& scene, const Affine& toWorld, QuadricKind kind, double height, double r0,
                double r1, const Material& material, bool capped = true);
// Adds the triangle a, b, c (world space); a degenerate one is left out.
void addTriangle(Scene& scene, Vec3 a, Vec3 b, Vec3 c, const Material& material,
                 const float st[3][2] = nullptr);
