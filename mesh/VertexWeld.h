// One vertex where a mesh had several with every attribute the same: a
// tessellation repeats the vertices along its seams and at its poles, and
// only those whose normal or texture coordinate differs need their own.
#pragma once

#include "mesh/LocalMesh.h"
#include "mesh/UnitShape.h"

// Merges the vertices of `mesh` that agree bit for bit in position, normal,
// texture coordinate (when `withTexCoords`) and, when `target` is given,
// in the morph target's position and normal too; renumbers the triangles,
// drops any left with two corners the same, and keeps the first vertex of
// each group in its order. The target, when given, is merged alike.
void weldVertices(LocalMesh& mesh, bool withTexCoords, MorphTarget* target);
