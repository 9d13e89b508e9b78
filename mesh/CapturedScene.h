// The scene's geometry as one draw emitted it, in model space: one piece per
// primitive with its part name, colour and placement, the ground's texture
// and the camera. What the glTF and OBJ writers read.
#pragma once

#include "mesh/GlMatrix.h"
#include "mesh/LocalMesh.h"

#include <string>
#include <vector>

// What the draw asked for, so that writers can store one tessellation per
// shape and place it: the sizes are the primitive's arguments.
enum class ShapeKind { MESH, SPHERE, CYLINDER, TRIANGLE, BOX };
struct PieceShape {
    ShapeKind kind = ShapeKind::MESH;   // MESH: only the triangles are known
    int slices = 0;                     // the quadrics' tessellation count
    double size[9] = {};                // sphere: radius; cylinder: height, base, top radius;
                                        // triangle: its corners; box: its three sides
};

struct MeshPiece {
    std::string name;       // the part ("right wing", "tail", "ground")
    float colour[3];        // the diffuse colour it was drawn with
    bool textured = false;  // the ground: carries the ground texture and texture coordinates
    GlMatrix modelFromLocal;  // places `mesh` in model space
    LocalMesh mesh;
    PieceShape shape;
};

// A directional light as the draw set it: the direction towards it in model
// space (unit length) and its diffuse colour (screen values, may exceed 1).
struct SceneLight {
    double towardLight[3] = {0, 0, 1};
    float colour[3] = {1, 1, 1};
};

struct GroundTexture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;   // width x height RGB, top row of the picture first
};

struct CapturedScene {
    std::vector<MeshPiece> pieces;
    GroundTexture texture;            // empty when the image did not load
    std::vector<SceneLight> lights;   // the enabled lights, GL's order
    GlMatrix modelFromCamera;           // the viewer's eye: looks down its -z with +y up
    double yFovDeg = 30;
    double aspect = 1;                // width over height
    double zNear = 1, zFar = 100;
};

// False when a placement or vertex is infinite or not a number (a camera so
// far out that taking it back out of the model-view matrix overflows); such
// a scene cannot be written as a valid file.
bool isFinite(const CapturedScene& scene);
