// The parser's meshes:
//   mesh = ("trimesh" | "polymesh") "{" fields "}" with the fields
//   points = (p, ...)  faces = ((i, j, k, ...), ...)  normals = (n, ...)
//   materials = (material, ...)  gennormals [= bool]  material = ...  name = ...
// in any order. Faces of more than three corners are split as a fan from
// their first; corner numbers are checked against the points as soon as the
// points are known, and the counts of normals and materials at the end.
#include "rayscene/SceneParser.h"

#include "rayscene/SceneReader.h"

#include <cmath>

// Reads a mesh's lists into a MeshRecord and adds it to the records only once their sizes agree.
// Fields may come in any order, so corner numbers are checked while reading if the points came
// first, and in any case by mesh() after the block. Per-point materials wait as patches, since the
// mesh's own material may be written after them. points() also reads the normals. Each list is
// cleared first, so a field written twice replaces the earlier one; "()" is accepted, a comma
// before the closing bracket is not.
bool SceneParser::points(std::vector<Vec3>& list)
{
    if (!expect("("))
        return false;
    list.clear();
    if (at(")")) {
        advance();
        return true;
    }
    for (;;) {
        if (list.size() >= kMaxMeshPoints)
            return fail("at most " + std::to_string(kMaxMeshPoints) + " points");
        Vec3 p;
        if (!vec(p))
            return false;
        list.push_back(p);
        if (at(")")) {
            advance();
            return true;
        }
        if (!expect(","))
            return fail("',' or ')'");
    }
}

// `largest` and `largestIndex`: the largest corner number and where it is,
// for the check against points written after the faces (-1: none yet).
// With `pointsKnown` each number is checked as it comes.
bool SceneParser::faces(MeshRecord& mesh, bool pointsKnown, Token& largest, double& largestIndex)
{
    const double points = double(mesh.points.size());
    if (!expect("("))
        return false;
    mesh.triangles.clear();
    if (at(")")) {
        advance();
        return true;
    }
    for (;;) {
        const Token faceStart = token_;
        if (!expect("("))
            return false;
        std::uint32_t corners[3];
        int count = 0;
        for (;;) {
            if (count > 0 && !expect(","))
                return fail("',' or ')'");
            const Token indexToken = token_;
            double index;
            if (!number(index))
                return false;
            // number() has already refused infinities and NaN; 2.0 and 2e0 pass as 2, while 1.5
            // and -1 do not.
            const bool whole = index >= 0 && index == std::floor(index);
            if (pointsKnown && !(whole && index < points))
                return fail(points > 0 ? "a point index from 0 to " + std::to_string(mesh.points.size() - 1)
                                       : std::string("no point index (the mesh has no points)"),
                            indexToken);
            // While the points are unknown the general limit stands in, which also bounds the
            // value for the cast below.
            if (!whole || index >= double(kMaxMeshPoints))
                return fail("a point index from 0 to " + std::to_string(kMaxMeshPoints - 1), indexToken);
            // Strictly greater, so of equal numbers the first place is the one reported.
            if (index > largestIndex) {
                largestIndex = index;
                largest = indexToken;
            }
            const std::uint32_t corner = std::uint32_t(index);
            if (count < 3) {
                corners[count] = corner;
            } else {   // the fan: first corner, previous corner, this one
                corners[1] = corners[2];
                corners[2] = corner;
            }
            // From the third corner on, each corner gives a triangle, n - 2 in all: (4, 7, 9, 2)
            // becomes 4 7 9 and then 4 9 2.
            if (++count >= 3) {
                // Tested for each triangle, so a single huge face stops at the limit too.
                if (mesh.triangles.size() >= kMaxSceneShapes)
                    return fail("at most " + std::to_string(kMaxSceneShapes) + " shapes");
                mesh.triangles.push_back({corners[0], corners[1], corners[2]});
            }
            if (at(")"))
                break;
        }
        if (count < 3)
            return fail("a face of three or more corners", faceStart);
        advance();
        if (at(")")) {
            advance();
            return true;
        }
        if (!expect(","))
            return fail("',' or ')'");
    }
}

bool SceneParser::vertexMaterials(SceneRecords& records, std::vector<std::uint32_t>& patches)
{
    if (!expect("("))
        return false;
    patches.clear();
    if (at(")")) {
        advance();
        return true;
    }
    for (;;) {
        MaterialPatch patch;
        if (at("{")) {
            if (!materialBody(records, patch, nullptr))
                return false;
        } else {   // a named material: every field set
            Material named;
            if (!materialValue(records, named))
                return false;
            patch.values = named;
            // All bits are set, so nothing of the mesh's own material shows through a named one.
            patch.set = ~0u;
        }
        patches.push_back(addPatch(patch));
        if (at(")")) {
            advance();
            return true;
        }
        if (!expect(","))
            return fail("',' or ')'");
    }
}

bool SceneParser::mesh(SceneRecords& records, ShapeRecord& shape, Material& material)
{
    const Token meshStart = token_;
    MeshRecord mesh;
    Token largest, normalsStart, materialsStart;
    double largestIndex = -1;
    bool pointsKnown = false;
    std::vector<std::uint32_t> patches;   // per point, into patches_
    bool hasNormals = false, hasMaterials = false;
    const bool ok = block([&](const Token& field) {
        if (isName(field, "gennormals")) {
            // A bare gennormals means true; the assignment is also the lambda's result, so the
            // block reads on.
            if (!at("="))
                return mesh.generateNormals = true;
            advance();
            return boolean(mesh.generateNormals);
        }
        if (!expect("="))
            return false;
        if (isName(field, "points"))
            return pointsKnown = points(mesh.points);
        if (isName(field, "faces")) {
            // A second faces list replaces the first, so the first one's largest number must not
            // count.
            largestIndex = -1;
            return faces(mesh, pointsKnown, largest, largestIndex);
        }
        if (isName(field, "normals")) {
            normalsStart = token_;
            hasNormals = true;
            return points(mesh.normals);
        }
        if (isName(field, "materials")) {
            materialsStart = token_;
            hasMaterials = true;
            return vertexMaterials(records, patches);
        }
        if (isName(field, "material"))
            return materialValue(records, material);
        if (isName(field, "name")) {
            std::string ignored;
            return nameValue(ignored);
        }
        warnUnknown(field);
        return skipValue();
    });
    if (!ok)
        return false;
    const std::size_t n = mesh.points.size();
    // Catches faces written before the points, and also a second points list shorter than the
    // first: corner 9 was fine for 10 points and fails for 5. With no corner read, largestIndex is
    // still -1 and the test is passed over.
    if (largestIndex >= 0 && largestIndex >= double(n))
        return fail(n > 0 ? "a point index from 0 to " + std::to_string(n - 1)
                          : std::string("no point index (the mesh has no points)"),
                    largest);
    // Normals left out altogether are fine, whereas an empty list counts as 0 and must match the
    // points.
    if (hasNormals && mesh.normals.size() != n) {
        error_ = placeOf(normalsStart) + "expected " + std::to_string(n) + " normals, one per point, found "
                 + std::to_string(mesh.normals.size());
        return false;
    }
    if (hasMaterials && patches.size() != n) {
        error_ = placeOf(materialsStart) + "expected " + std::to_string(n) + " materials, one per point, found "
                 + std::to_string(patches.size());
        return false;
    }
    // Sized by patches_, which holds the patches of earlier meshes too, since the numbers index
    // that whole list.
    std::vector<std::int64_t> applied(patches_.size(), -1);   // patch -> material, once each
    mesh.pointMaterials.reserve(patches.size());
    // For patches 0, 0, 3 addMaterial() runs twice: the second point reuses the number found for
    // the first.
    for (const std::uint32_t patch : patches) {
        if (applied[patch] < 0) {
            // A fresh copy for each patch, so one point's fields do not leak into the next.
            Material m = material;
            apply(patches_[patch], m);
            applied[patch] = addMaterial(records, m);
        }
        mesh.pointMaterials.push_back(std::uint32_t(applied[patch]));
    }
    records.triangleCount += mesh.triangles.size();
    // Triangles of the meshes so far, this one included, and the shapes already recorded count
    // against one limit, and their sum must stay below it.
    if (records.triangleCount + records.shapes.size() >= kMaxSceneShapes)
        return fail("at most " + std::to_string(kMaxSceneShapes) + " shapes", meshStart);
    shape.kind = SHAPE_MESH;
    shape.detail = std::uint32_t(records.meshes.size());
    records.meshes.push_back(std::move(mesh));
    return true;
}
