// Baked vertices for the OBJ writer.
#include "mesh/Placement.h"

#include <cmath>
#include <utility>

// Makes one pass over the vertices and appends one position and one normal for each in the
// source's order, so the copied texture coordinates and indices still name the right vertices. The
// source mesh is left as it was; the result is a new mesh in the matrix's target space.
LocalMesh transformMesh(const LocalMesh& mesh, const GlMatrix& matrix)
{
    GlMatrix inverse;
    const bool invertible = matrix.inverse(inverse);
    LocalMesh out;
    out.texCoords = mesh.texCoords;
    out.positions.reserve(mesh.positions.size());
    out.normals.reserve(mesh.normals.size());
    for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
        const double p[3] = {mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]};
        double q[3];
        matrix.transformPoint(p, q);
        out.positions.insert(out.positions.end(), {float(q[0]), float(q[1]), float(q[2])});

        const double n[3] = {mesh.normals[3 * v], mesh.normals[3 * v + 1], mesh.normals[3 * v + 2]};
        double turned[3] = {n[0], n[1], n[2]};
        // Under a scale of (2, 1, 1) the normal (1, 1, 0) becomes (0.5, 1, 0), still square to the
        // stretched surface. A matrix without an inverse leaves the normal unturned.
        if (invertible)   // inverse transpose: column k of the inverse dotted with n
            for (int k = 0; k < 3; ++k)
                turned[k] = inverse.m[4 * k] * n[0] + inverse.m[4 * k + 1] * n[1] + inverse.m[4 * k + 2] * n[2];
        const double length = std::sqrt(turned[0] * turned[0] + turned[1] * turned[1] + turned[2] * turned[2]);
        if (length > 0 && std::isfinite(length))
            out.normals.insert(out.normals.end(),
                               {float(turned[0] / length), float(turned[1] / length), float(turned[2] / length)});
        else
            out.normals.insert(out.normals.end(), {0.0f, 1.0f, 0.0f});   // a flattened piece: any unit normal
    }
    // A negative determinant turns triangle 0, 1, 2 into 0, 2, 1.
    const bool mirrored = matrix.determinant3() < 0;
    out.indices = mesh.indices;
    if (mirrored)
        for (std::size_t t = 0; t + 2 < out.indices.size(); t += 3)
            std::swap(out.indices[t + 1], out.indices[t + 2]);
    return out;
}
