// The scene's geometry as one draw emitted it, in model space: one piece per
// primitive with its part name, colour and placement, the ground's texture
// and the camera. What the glTF and OBJ writers read.
#pragma once

#include "mesh/GlMatrix.h"
#include "mesh/LocalMesh.h"

#include <string>
#include <vector>

struct MeshPiece {
    std::string name;       // the part ("right wing", "tail", "ground")
    float colour[3];        // the diffuse colour it was drawn with
    bool textured = false;  // the ground: carries the ground texture and texture coordinates
    GlMatrix modelFromLocal;  // places `mesh` in model space
    LocalMesh mesh;
};

struct GroundTexture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;   // width x height RGB, top row of the picture first
};

struct CapturedScene {
    std::vector<MeshPiece> pieces;
    GroundTexture texture;            // empty when the image did not load
    GlMatrix modelFromCamera;           // the viewer's eye: looks down its -z with +y up
    double yFovDeg = 30;
    double aspect = 1;                // width over height
    double zNear = 1, zFar = 100;
};

// False when a placement or vertex is infinite or not a number (a camera so
// far out that taking it back out of the model-view matrix overflows); such
// a scene cannot be written as a valid file.
bool isFinite(const CapturedScene& scene);
