// Baking a captured piece into model space, for files without transforms (OBJ).
#pragma once

#include "mesh/CapturedScene.h"

// `mesh` under `matrix`: points moved, normals by the inverse transpose and
// made unit length again, triangle order reversed for a mirror image so the
// front faces stay the outside.
LocalMesh transformMesh(const LocalMesh& mesh, const GlMatrix& matrix);
