// Putting a captured piece into a file's terms: a glTF node may only hold a
// translation, rotation and scale, so any matrix that shears or mirrors is
// baked into the piece's vertices and the node keeps its translation alone.
#pragma once

#include "mesh/CapturedScene.h"

// `mesh` under `matrix`: points moved, normals by the inverse transpose and
// made unit length again, triangle order reversed for a mirror image so the
// front faces stay the outside.
LocalMesh transformMesh(const LocalMesh& mesh, const GlMatrix& matrix);

struct PlacedPiece {
    NodeTransform node;
    LocalMesh mesh;    // in the node's space
};

PlacedPiece placePiece(const MeshPiece& piece);
