// Vertices are compared by their bytes: a merge never moves a vertex.
#include "mesh/VertexWeld.h"

#include <cstring>
#include <map>
#include <string>

namespace {

// Gives each vertex a key made of its attributes' raw bytes and looks it up in a map, so vertices
// with equal keys get one new number. The first vertex of each group is copied into a fresh mesh,
// and the triangles are then rewritten through the old-to-new table. Both helpers skip an
// attribute array too short to hold the vertex, so a mesh may lack one. The caller's mesh and
// target are read throughout and replaced only at the end.
void appendFloats(std::string& key, const std::vector<float>& values, std::size_t vertex, std::size_t width)
{
    if (values.size() >= (vertex + 1) * width)
        key.append(reinterpret_cast<const char*>(&values[vertex * width]), width * sizeof(float));
}

void keepVertex(const std::vector<float>& from, std::vector<float>& to, std::size_t vertex, std::size_t width)
{
    if (from.size() >= (vertex + 1) * width)
        to.insert(to.end(), from.begin() + std::ptrdiff_t(vertex * width),
                  from.begin() + std::ptrdiff_t((vertex + 1) * width));
}

}  // namespace

void weldVertices(LocalMesh& mesh, bool withTexCoords, MorphTarget* target)
{
    const std::size_t count = mesh.vertexCount();
    std::map<std::string, std::uint32_t> seen;
    std::vector<std::uint32_t> renumbered(count);
    LocalMesh welded;
    MorphTarget weldedTarget;
    for (std::size_t v = 0; v < count; ++v) {
        std::string key;
        appendFloats(key, mesh.positions, v, 3);
        appendFloats(key, mesh.normals, v, 3);
        if (withTexCoords)
            appendFloats(key, mesh.texCoords, v, 2);
        if (target != nullptr) {
            appendFloats(key, target->positions, v, 3);
            appendFloats(key, target->normals, v, 3);
        }
        // The number offered is the welded count before this vertex is added; emplace ignores it
        // when the key is already there. Vertices A, B, A are thus renumbered 0, 1, 0.
        const auto found = seen.emplace(key, std::uint32_t(welded.vertexCount()));
        renumbered[v] = found.first->second;
        if (!found.second)
            continue;
        keepVertex(mesh.positions, welded.positions, v, 3);
        keepVertex(mesh.normals, welded.normals, v, 3);
        // Copied even when left out of the key: the group then keeps its first vertex's
        // coordinates.
        keepVertex(mesh.texCoords, welded.texCoords, v, 2);
        if (target != nullptr) {
            keepVertex(target->positions, weldedTarget.positions, v, 3);
            keepVertex(target->normals, weldedTarget.normals, v, 3);
        }
    }
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const std::uint32_t a = renumbered[mesh.indices[i]], b = renumbered[mesh.indices[i + 1]],
                            c = renumbered[mesh.indices[i + 2]];
        // Corners 0, 1, 2 renumbered 0, 1, 0 span no area, so that triangle goes.
        if (a != b && b != c && a != c)
            welded.indices.insert(welded.indices.end(), {a, b, c});
    }
    mesh = std::move(welded);
    if (target != nullptr)
        *target = std::move(weldedTarget);
}
