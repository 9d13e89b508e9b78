// The parser's shapes:
//   shape     = primitive | transform | "{" { shape | ";" } "}"
//   transform = "translate" "(" x "," y "," z "," shape ")" [";"]
//             | "scale" "(" s "," shape ")" | "scale" "(" x "," y "," z "," shape ")"
//             | "rotate" "(" x "," y "," z "," radians "," shape ")"
//             | "transform" "(" row "," row "," row "," row "," shape ")"
//   primitive = ("sphere" | "box" | "square" | "cylinder" | "cone" | "trimesh" | "polymesh") block
// Transforms and groups nest without limit: open ones are kept on a list
// of their own, not on the call stack, each with its world matrix (the
// parent's times its own), so the innermost applies first.
#include "rayscene/SceneParser.h"

#include "rayscene/SceneReader.h"

#include <cmath>

namespace {

bool sameMatrix(const Affine& a, const Affine& b)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (a.m[r][c] != b.m[r][c])
                return false;
    return true;
}

// The rotation by `angleRad` about `axis` (unit), right-handed.
Affine rotation(Vec3 axis, double angleRad)
{
    const double c = std::cos(angleRad), s = std::sin(angleRad), t = 1 - c;
    const double x = axis.x, y = axis.y, z = axis.z;
    Affine r;
    const double rows[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                               {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                               {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = rows[i][j];
    return r;
}

bool sameShape(const SceneRecords& records, const ShapeRecord& a, const ShapeRecord& b)
{
    if (a.kind != b.kind || a.capped != b.capped || a.matrix != b.matrix || a.material != b.material)
        return false;
    if (a.kind != SHAPE_CONE)
        return true;
    const ConeRecord& ca = records.cones[a.detail];
    const ConeRecord& cb = records.cones[b.detail];
    return ca.height == cb.height && ca.bottomRadius == cb.bottomRadius && ca.topRadius == cb.topRadius;
}

}  // namespace

bool SceneParser::isShapeStart() const
{
    static const char* const kStarts[] = {"sphere", "box", "square", "cylinder", "cone", "trimesh", "polymesh",
                                          "translate", "scale", "rotate", "transform", "{"};
    for (const char* word : kStarts)
        if (at(word))
            return true;
    return false;
}

// Reads a transform's name, "(" and its numbers up to the "," before its
// child, giving its own matrix.
bool SceneParser::transformHead(Affine& own)
{
    own = Affine();
    if (at("transform")) {
        advance();
        if (!expect("("))
            return false;
        for (int r = 0; r < 4; ++r) {
            const Token rowStart = token_;
            double row[4];
            if (!expect("(") || !number(row[0]) || !expect(",") || !number(row[1]) || !expect(",")
                || !number(row[2]) || !expect(",") || !number(row[3]) || !expect(")"))
                return false;
            if (r < 3) {
                for (int c = 0; c < 4; ++c)
                    own.m[r][c] = row[c];
            } else if (row[0] != 0 || row[1] != 0 || row[2] != 0 || row[3] != 1) {
                return fail("the last matrix row (0,0,0,1)", rowStart);
            }
            if (!expect(","))
                return false;
        }
        return true;
    }
    const bool translate = at("translate"), rotate = at("rotate");
    advance();
    if (!expect("("))
        return false;
    double v[4];
    const Token first = token_;
    if (!number(v[0]) || !expect(","))
        return false;
    // scale(s, child) when a shape follows; a word that starts none (nan,
    // inf) is taken as the second number, to be refused as one.
    if (!translate && !rotate && (at("{") || (token_.kind == TOKEN_WORD && isShapeStart()))) {
        for (int i = 0; i < 3; ++i)
            own.m[i][i] = v[0];
        return true;
    }
    const Token second = token_;
    if (!number(v[1])) {
        if (!translate && !rotate && second.kind == TOKEN_WORD && error_.find(": expected a number,") != std::string::npos)
            fail("a number or a shape", second);   // scale(s, ...) with no shape after it
        return false;
    }
    if (!expect(",") || !number(v[2]) || !expect(","))
        return false;
    if (translate) {
        for (int i = 0; i < 3; ++i)
            own.m[i][3] = v[i];
    } else if (rotate) {
        if (!number(v[3]) || !expect(","))
            return false;
        const Vec3 axis(v[0], v[1], v[2]);
        if (!(largestComponent(axis) > 0))
            return fail("a rotation axis of non-zero length", first);
        own = rotation(unitVector(axis), v[3]);
    } else {
        for (int i = 0; i < 3; ++i)
            own.m[i][i] = v[i];
    }
    return true;
}

bool SceneParser::geometry(SceneRecords& records)
{
    // What is open, innermost last: a "{" group (several children) or a
    // transform (one child). A group is one bit and keeps the matrix around
    // it; only a transform, ten characters of text at the least, keeps the
    // world matrix of what is inside it, so that deep nesting stays within
    // the reader's memory bound (a "{" is one character).
    std::vector<bool> groups;
    std::vector<Affine> matrices;
    for (;;) {
        // A shape is expected here.
        bool done = false;
        if (at("{")) {
            advance();
            groups.push_back(true);
        } else if (at("translate") || at("scale") || at("rotate") || at("transform")) {
            Affine own;
            if (!transformHead(own))
                return false;
            matrices.push_back(matrices.empty() ? own : compose(matrices.back(), own));
            groups.push_back(false);
        } else if (isShapeStart()) {
            if (!primitive(records, matrices.empty() ? Affine() : matrices.back()))
                return false;
            done = true;
        } else if (!groups.empty() && groups.back()) {
            if (!at("}") && !at(";"))
                return fail("a shape or '}'");
            done = true;   // the group's end, handled below
        } else {
            return fail("a shape");
        }
        if (!done)
            continue;
        // A shape is complete: close what ends after it.
        while (!groups.empty()) {
            if (groups.back()) {
                while (at(";"))
                    advance();
                if (!at("}"))
                    break;   // the group's next shape
                advance();
            } else {
                if (!expect(")"))
                    return false;
                if (at(";"))
                    advance();
                matrices.pop_back();
            }
            groups.pop_back();
        }
        if (groups.empty())
            return true;
    }
}

bool SceneParser::addShape(SceneRecords& records, ShapeRecord shape, const Affine& matrix, const Material& material)
{
    if (records.matrices.empty() || !sameMatrix(records.matrices.back(), matrix))
        records.matrices.push_back(matrix);
    shape.matrix = std::uint32_t(records.matrices.size() - 1);
    shape.material = addMaterial(records, material);
    // A primitive equal to one of the last few (same kind, matrix,
    // material and size) draws nothing new: it is left out, so that a file
    // repeating one short record cannot make the scene outgrow its text.
    if (shape.kind != SHAPE_MESH) {
        const std::size_t n = records.shapes.size(), recent = n < 8 ? n : 8;
        for (std::size_t i = n - recent; i < n; ++i)
            if (sameShape(records, records.shapes[i], shape))
                return true;
    }
    records.shapes.push_back(shape);
    return true;
}

bool SceneParser::primitive(SceneRecords& records, const Affine& matrix)
{
    if (records.shapes.size() + records.triangleCount >= kMaxSceneShapes)
        return fail("at most " + std::to_string(kMaxSceneShapes) + " shapes");
    ShapeRecord shape;
    Material material = default_;
    if (at("trimesh") || at("polymesh")) {
        advance();
        return mesh(records, shape, material) && addShape(records, shape, matrix, material);
    }
    const bool cone = at("cone"), cylinder = at("cylinder");
    shape.kind = at("sphere") ? SHAPE_SPHERE : at("box") ? SHAPE_BOX : at("square") ? SHAPE_SQUARE
               : cylinder ? SHAPE_CYLINDER : SHAPE_CONE;
    ConeRecord size;
    advance();
    const bool ok = block([&](const Token& field) {
        if (!expect("="))
            return false;
        if (isName(field, "material"))
            return materialValue(records, material);
        if (isName(field, "name")) {
            std::string ignored;
            return nameValue(ignored);
        }
        if ((cone || cylinder) && isName(field, "capped"))
            return boolean(shape.capped);
        if (cone && isName(field, "height"))
            return number(size.height);
        if (cone && isName(field, "bottom_radius"))
            return number(size.bottomRadius);
        if (cone && isName(field, "top_radius"))
            return number(size.topRadius);
        warnUnknown(field);
        return skipValue();
    });
    if (!ok)
        return false;
    if (cone) {
        shape.detail = std::uint32_t(records.cones.size());
        records.cones.push_back(size);
    }
    const std::size_t before = records.shapes.size();
    if (!addShape(records, shape, matrix, material))
        return false;
    if (cone && records.shapes.size() == before)
        records.cones.pop_back();   // left out as a repeat
    return true;
}
