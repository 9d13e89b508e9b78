// Unit shapes: the sizes of a primitive become a scale or shear of the
// placement. The quadrics scale their unit vertices the way GLU computes them
// (radius times a float sine), so the scaled unit shape lands within single
// precision rounding of the captured triangles.
#include "mesh/UnitShape.h"

#include "mesh/Tessellation.h"

#include <cmath>
#include <cstdio>

namespace {

bool positive(double v) { return v > 0 && std::isfinite(v); }

GlMatrix scaling(double sx, double sy, double sz)
{
    GlMatrix s;
    s.m[0] = sx;
    s.m[5] = sy;
    s.m[10] = sz;
    return s;
}

std::string exactNumber(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

}  // namespace

std::string UnitShape::classKey() const
{
    const std::string n = std::to_string(slices);
    switch (kind) {
    case SPHERE: return "sphere " + n;
    case CYLINDER: return ratio > 0 ? "cylinder " + n : "cone " + n;
    case CONE_DOWN: return "cone down " + n;
    case TRIANGLE: return "triangle";
    case BOX: return "box";
    case MESH: break;
    }
    return "mesh";
}

std::string UnitShape::meshKey() const
{
    return kind == CYLINDER && ratio > 0 ? classKey() + " ratio " + exactNumber(ratio) : classKey();
}

const char* UnitShape::meshName() const
{
    switch (kind) {
    case SPHERE: return "sphere";
    case CYLINDER: return ratio > 0 ? "cylinder" : "cone";
    case CONE_DOWN: return "cone";
    case TRIANGLE: return "triangle";
    case BOX: return "ground slab";
    case MESH: break;
    }
    return "mesh";
}

UnitShape unitShapeOf(const MeshPiece& piece)
{
    UnitShape unit;
    unit.modelFromUnit = piece.modelFromLocal;
    const double* s = piece.shape.size;
    GlMatrix localFromUnit;
    switch (piece.shape.kind) {
    case ShapeKind::SPHERE:
        if (!positive(s[0]))
            return unit;
        unit.kind = UnitShape::SPHERE;
        localFromUnit = scaling(s[0], s[0], s[0]);
        break;
    case ShapeKind::CYLINDER: {
        const double height = s[0], base = s[1], top = s[2];
        if (!positive(height) || !(base >= 0) || !(top >= 0) || !std::isfinite(base) || !std::isfinite(top))
            return unit;
        if (positive(base)) {
            unit.kind = UnitShape::CYLINDER;
            unit.ratio = top / base;
            localFromUnit = scaling(base, base, height);
        } else if (positive(top)) {
            unit.kind = UnitShape::CONE_DOWN;
            localFromUnit = scaling(top, top, height);
        } else {
            return unit;
        }
        break;
    }
    case ShapeKind::TRIANGLE: {
        // Columns: the two edges from the first corner and the unit face
        // normal, which the unit triangle's normal (0, 0, 1) turns into.
        const double a[3] = {s[3] - s[0], s[4] - s[1], s[5] - s[2]};
        const double b[3] = {s[6] - s[0], s[7] - s[1], s[8] - s[2]};
        double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!positive(length))
            return unit;
        for (int k = 0; k < 3; ++k) {
            localFromUnit.m[k] = a[k];
            localFromUnit.m[4 + k] = b[k];
            localFromUnit.m[8 + k] = n[k] / length;
            localFromUnit.m[12 + k] = s[k];
        }
        unit.kind = UnitShape::TRIANGLE;
        break;
    }
    case ShapeKind::BOX:
        if (!positive(s[0]) || !positive(s[1]) || !positive(s[2]))
            return unit;
        unit.kind = UnitShape::BOX;
        localFromUnit = scaling(s[0], s[1], s[2]);
        break;
    case ShapeKind::MESH:
        return unit;
    }
    unit.slices = piece.shape.slices;
    unit.modelFromUnit = piece.modelFromLocal * localFromUnit;
    return unit;
}

LocalMesh tessellateUnitShape(const UnitShape& shape)
{
    switch (shape.kind) {
    case UnitShape::SPHERE: return tessellateSphere(1, shape.slices);
    case UnitShape::CYLINDER: return tessellateCylinder(1, 1, shape.ratio, shape.slices);
    case UnitShape::CONE_DOWN: return tessellateCylinder(1, 0, 1, shape.slices);
    case UnitShape::TRIANGLE: {
        const double corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        return tessellateTriangle(corners);
    }
    case UnitShape::BOX: return tessellateTexturedBox(1, 1, 1);
    case UnitShape::MESH: break;
    }
    return LocalMesh();
}

bool morphTargetOf(const UnitShape& shape, MorphTarget& target)
{
    if (!shape.morphable())
        return false;
    const LocalMesh base = tessellateUnitShape(shape);
    UnitShape wider = shape;
    wider.ratio = shape.ratio + 1;
    const LocalMesh moved = tessellateUnitShape(wider);
    if (moved.vertexCount() != base.vertexCount() || moved.indices != base.indices)
        return false;
    target.positions.resize(base.positions.size());
    for (std::size_t i = 0; i < base.positions.size(); ++i)
        target.positions[i] = moved.positions[i] - base.positions[i];
    // A side normal of the unit cylinder is (sin, cos, 1 - ratio) over its
    // length L: one unit more ratio takes 1 / L off z, and a viewer makes
    // the sum unit length again. The disks' normals stay.
    target.normals.assign(base.normals.size(), 0.0f);
    for (std::size_t v = 0; v < base.vertexCount(); ++v) {
        const float* n = &base.normals[3 * v];
        if (std::fabs(n[2]) < 1)
            target.normals[3 * v + 2] = -std::hypot(n[0], n[1]);
    }
    return true;
}
