// Checks on a captured scene before it is written.
#include "mesh/CapturedScene.h"

#include <cmath>

namespace {

// Looks for infinities and NaNs in the camera matrix, then in each piece's placement and vertex
// positions, stopping at the first; a scene without pieces needs only a finite camera.
bool finite(const GlMatrix& a)
{
    for (double v : a.m)
        if (!std::isfinite(v))
            return false;
    return true;
}

}  // namespace

bool isFinite(const CapturedScene& scene)
{
    if (!finite(scene.modelFromCamera))
        return false;
    for (const MeshPiece& piece : scene.pieces) {
        if (!finite(piece.modelFromLocal))
            return false;
        for (float v : piece.mesh.positions)
            if (!std::isfinite(v))
                return false;
    }
    return true;
}
