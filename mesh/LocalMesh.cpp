// GL primitive assembly into indexed triangles: quad i of a strip is
// vertices 2i, 2i+1, 2i+3, 2i+2, a fan turns around its first vertex.
#include "mesh/LocalMesh.h"

#include <cmath>

// Only the list of open vertices is reset. Triangles and vertices of earlier primitives stay in
// the mesh, so several begin/end pairs build up one mesh.
void MeshAssembler::begin(Mode mode)
{
    mode_ = mode;
    open_.clear();
}

void MeshAssembler::normal(float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);   // GL_NORMALIZE does the same
    // A zero-length normal has no direction, so the previous normal stays current instead of a
    // division by zero.
    if (length > 0) {
        normal_[0] = x / length;
        normal_[1] = y / length;
        normal_[2] = z / length;
    }
}

void MeshAssembler::texCoord(float s, float t)
{
    texCoord_[0] = s;
    texCoord_[1] = t;
}

void MeshAssembler::vertex(float x, float y, float z)
{
    // The index must be taken before the position is appended, because vertexCount() is derived
    // from the size of positions.
    open_.push_back(std::uint32_t(mesh_.vertexCount()));
    mesh_.positions.insert(mesh_.positions.end(), {x, y, z});
    mesh_.normals.insert(mesh_.normals.end(), {normal_[0], normal_[1], normal_[2]});
    if (textured_)
        mesh_.texCoords.insert(mesh_.texCoords.end(), {texCoord_[0], texCoord_[1]});
}

void MeshAssembler::end()
{
    const std::vector<std::uint32_t>& v = open_;
    switch (mode_) {
    case QUAD_STRIP:
        // Six vertices give two quads, hence triangles 0 1 3, 0 3 2, 2 3 5 and 2 5 4. The sum i +
        // 3 keeps the unsigned test valid for an empty list, and an odd last vertex is ignored.
        for (std::size_t i = 0; i + 3 < v.size(); i += 2) {
            triangle(v[i], v[i + 1], v[i + 3]);
            triangle(v[i], v[i + 3], v[i + 2]);
        }
        break;
    case TRIANGLE_FAN:
        for (std::size_t i = 1; i + 1 < v.size(); ++i)
            triangle(v[0], v[i], v[i + 1]);
        break;
    case QUADS:
        for (std::size_t i = 0; i + 3 < v.size(); i += 4) {
            triangle(v[i], v[i + 1], v[i + 2]);
            triangle(v[i], v[i + 2], v[i + 3]);
        }
        break;
    }
    open_.clear();
}

void MeshAssembler::triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    // Compares coordinates, not indices, since every vertex() call makes a new index even at a
    // repeated point. The match is exact: corners that differ by rounding still form a triangle.
    auto same = [this](std::uint32_t p, std::uint32_t q) {
        const float* pp = &mesh_.positions[3 * p];
        const float* qq = &mesh_.positions[3 * q];
        return pp[0] == qq[0] && pp[1] == qq[1] && pp[2] == qq[2];
    };
    if (same(a, b) || same(b, c) || same(a, c))
        return;   // no area: GL draws nothing there either
    mesh_.indices.insert(mesh_.indices.end(), {a, b, c});
}

void MeshAssembler::finish()
{
    // -1 marks an unused vertex, 0 a used one until the loop below gives it its new number. With
    // five vertices and one triangle 0 2 4 the table ends as 0, -1, 1, -1, 2 and the triangle
    // becomes 0 1 2.
    std::vector<std::int64_t> newIndex(mesh_.vertexCount(), -1);
    for (std::uint32_t i : mesh_.indices)
        newIndex[i] = 0;
    LocalMesh kept;
    for (std::size_t v = 0; v < newIndex.size(); ++v) {
        if (newIndex[v] < 0)
            continue;
        newIndex[v] = std::int64_t(kept.vertexCount());
        kept.positions.insert(kept.positions.end(), &mesh_.positions[3 * v], &mesh_.positions[3 * v + 3]);
        kept.normals.insert(kept.normals.end(), &mesh_.normals[3 * v], &mesh_.normals[3 * v + 3]);
        if (textured_)
            kept.texCoords.insert(kept.texCoords.end(), &mesh_.texCoords[2 * v], &mesh_.texCoords[2 * v + 2]);
    }
    for (std::uint32_t i : mesh_.indices)
        kept.indices.push_back(std::uint32_t(newIndex[i]));
    mesh_ = std::move(kept);
}
