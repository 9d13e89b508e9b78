// The parser's shape records: the transform's matrix, then a sphere, a cone
// or a polymesh with its material, each added to the scene in world space.
#include "raytrace/SceneParser.h"

#include "raytrace/SceneReader.h"

#include <cmath>

// Parses one transform record at a time: four matrix rows, then the shape whose keyword follows,
// appended to the scene as soon as its parts are known. The matrix is passed down to the shape
// methods, which leave the record's closing parenthesis to transform(). A record that fails midway
// can leave points, faces or a look behind, so the scene is usable only after success;
// readSceneText parses into a local Scene for this reason.
bool SceneParser::row(double values[4])
{
    return expect("(") && number(values[0]) && expect(",") && number(values[1]) && expect(",")
           && number(values[2]) && expect(",") && number(values[3]) && expect(")") && expect(",");
}

bool SceneParser::transform(Scene& scene)
{
    // Skipped shapes count too, so a file full of them still meets the limit.
    if (scene.quadrics.size() + scene.triangles.size() + std::size_t(scene.skippedShapes) >= kMaxSceneShapes)
        return fail("at most " + std::to_string(kMaxSceneShapes) + " shapes");
    if (!expect("transform") || !expect("("))
        return false;
    Affine matrix;
    for (int r = 0; r < 3; ++r)
        if (!row(matrix.m[r]))
            return false;
    // Copied before row() consumes it, so the message points at the row's start, not past its end.
    const Token lastRow = token_;
    double bottom[4];
    if (!row(bottom))
        return false;
    // Affine keeps three rows, so a last row such as (0,0,0,2) is refused, not divided out.
    if (bottom[0] != 0 || bottom[1] != 0 || bottom[2] != 0 || bottom[3] != 1)
        return fail("the last matrix row (0,0,0,1)", lastRow);
    bool ok;
    if (at("scale"))
        ok = sphere(scene, matrix);
    else if (at("cone"))
        ok = cone(scene, matrix);
    else if (at("polymesh"))
        ok = polymesh(scene, matrix);
    else
        return fail("'scale', 'cone' or 'polymesh'");
    // A failed shape short-circuits here, keeping its own message.
    return ok && expect(")");
}

bool SceneParser::material(Material& material)
{
    return expect("material") && expect("=") && expect("{") && field("diffuse", material.diffuse)
           && field("ambient", material.ambient) && expect("}");
}

bool SceneParser::sphere(Scene& scene, const Affine& matrix)
{
    Vec3 scale;
    Material m;
    if (!expect("scale") || !expect("(") || !number(scale.x) || !expect(",") || !number(scale.y)
        || !expect(",") || !number(scale.z) || !expect(",") || !expect("sphere") || !expect("{")
        || !material(m) || !expect("}") || !expect(")"))
        return false;
    Affine scaling;   // the unit sphere scaled, then placed by the record's matrix
    scaling.m[0][0] = scale.x;
    scaling.m[1][1] = scale.y;
    scaling.m[2][2] = scale.z;
    // The scaling acts first: with scale x 2 and a shift of 5, x = 1 lands at 7; the reverse order
    // would give 12.
    addQuadric(scene, compose(matrix, scaling), SPHERE, 0, 0, 0, m);
    return true;
}

bool SceneParser::cone(Scene& scene, const Affine& matrix)
{
    double height, bottom, top;
    Material m;
    if (!expect("cone") || !expect("{") || !field("height", height) || !field("bottom_radius", bottom)
        || !field("top_radius", top) || !material(m) || !expect("}"))
        return false;
    // No sign check is made here: intersectCone sorts the two ends, so a negative height runs down
    // z.
    addQuadric(scene, matrix, CONE, height, bottom, top, m);
    return true;
}

// Points go straight into the scene's triangle set and faces name them
// there, each checked as it is read: nothing is held per face but the face.
bool SceneParser::polymesh(Scene& scene, const Affine& matrix)
{
    if (!expect("polymesh") || !expect("{") || !expect("points") || !expect("=") || !expect("("))
        return false;
    TriangleSet& set = scene.triangles;
    // All meshes share one point set, so this mesh's point 0 sits at base.
    const std::size_t base = set.pointCount();
    for (;;) {
        if (set.pointCount() >= kMaxMeshPoints)
            return fail("at most " + std::to_string(kMaxMeshPoints) + " points");
        Vec3 p;
        if (!vec(p))
            return false;
        set.addPoint(matrix.point(p));   // an affine map keeps triangles triangles
        if (at(")"))
            break;
        if (!expect(","))
            return fail("',' or ')'");
    }
    // At least 1, since the loop adds a point before it can end; points - 1 below cannot wrap.
    const std::size_t points = set.pointCount() - base;
    if (!expect(")") || !expect(";") || !expect("faces") || !expect("=") || !expect("("))
        return false;
    // The material follows the faces; the look they share is filled in then.
    const std::uint32_t look = set.addLook(TriangleLook());
    std::size_t skipped = 0;
    for (;;) {
        if (!expect("("))
            return false;
        std::uint32_t corners[3];
        for (int i = 0; i < 3; ++i) {
            if (i > 0 && !expect(","))
                return false;
            const Token indexToken = token_;
            double index;
            if (!number(index))
                return false;
            // Written as a negation so NaN fails too, and tested before the cast, which is
            // undefined for out-of-range values. With 4 points and base 8, index 3 becomes 11,
            // while 4 and 2.5 are refused.
            if (!(index >= 0 && index < double(points) && index == std::floor(index)))
                return fail("a point index from 0 to " + std::to_string(points - 1), indexToken);
            corners[i] = std::uint32_t(base + std::size_t(index));
        }
        if (!expect(")"))
            return false;
        // A face the set turns down is counted and parsing goes on.
        if (!set.add(corners[0], corners[1], corners[2], look))
            ++skipped;
        if (set.size() + skipped + scene.quadrics.size() >= kMaxSceneShapes)
            return fail("at most " + std::to_string(kMaxSceneShapes) + " shapes");
        if (at(")"))
            break;
        if (!expect(","))
            return fail("',' or ')'");
    }
    if (!expect(")") || !expect(";") || !material(set.looks()[look].material) || !expect("}"))
        return false;
    scene.skippedShapes += int(skipped);
    return true;
}
