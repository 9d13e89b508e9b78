// What the parser reads from one scene file, as plain records, before the
// builder turns them into a scene: lights and camera as written, shapes
// with their world matrix and material (shared by number, since shapes
// mostly share both), cone sizes and meshes kept beside them. A material's
// picture numbers (Material::maps) count the file's pictures here; the
// builder loads them and renumbers them as textures.
#pragma once

#include "raytrace/Scene.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Place {
    int line = 0, column = 0;
};

enum PrimitiveKind : std::uint8_t { SHAPE_SPHERE, SHAPE_BOX, SHAPE_SQUARE, SHAPE_CYLINDER, SHAPE_CONE, SHAPE_MESH };

struct ShapeRecord {
    PrimitiveKind kind = SHAPE_SPHERE;
    bool capped = true;              // cylinders and cones
    std::uint32_t matrix = 0;        // SceneRecords::matrices
    std::uint32_t material = 0;      // SceneRecords::materials
    std::uint32_t detail = 0;        // cones: SceneRecords::cones; meshes: SceneRecords::meshes
};

struct ConeRecord {
    double height = 1, bottomRadius = 1, topRadius = 0;
};

// A mesh in its object space; faces already split into triangles, their
// corners numbering `points`.
struct MeshRecord {
    std::vector<Vec3> points;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::vector<Vec3> normals;                   // empty, or one per point
    std::vector<std::uint32_t> pointMaterials;   // empty, or one SceneRecords::materials number per point
    bool generateNormals = false;                // per-point normals averaged from the faces around
};

struct PictureRecord {
    std::string file;                // as written, relative to the scene file's folder
    Place place;
};

struct SceneRecords {
    std::string name;                // the file, for messages
    bool modelerDialect = false;     // the "Qel-raytracer" header
    bool hasCamera = false;
    SceneCamera camera;
    bool hasAmbientLight = false;
    Vec3 ambientLight;               // the sum of the file's ambient lights
    std::vector<DirectionalLight> directionalLights;
    std::vector<PointLight> pointLights;
    std::vector<Affine> matrices;
    std::vector<Material> materials;
    std::vector<PictureRecord> pictures;
    std::vector<ShapeRecord> shapes;
    std::vector<ConeRecord> cones;
    std::vector<MeshRecord> meshes;
    std::size_t triangleCount = 0;   // over all meshes
};
