// The triangle set's assembly and building. The normal is the one a stored
// triangle was given: (e1 x e2) times the reciprocal of its length.
#include "raytrace/TriangleSet.h"

namespace {

Vec3 unitNormal(Vec3 e1, Vec3 e2)
{
    const Vec3 n = cross(e1, e2);
    return n * (1.0 / length(n));
}

}  // namespace

Triangle TriangleSet::operator[](std::size_t i) const
{
    Triangle t;
    edges(i, t.p0, t.e1, t.e2);
    t.normal = unitNormal(t.e1, t.e2);
    const TriangleLook& l = look(i);
    for (int k = 0; k < 3; ++k) {
        t.st[k][0] = l.st[k][0];
        t.st[k][1] = l.st[k][1];
    }
    t.material = l.material;
    return t;
}

Vec3 TriangleSet::normal(std::size_t i) const
{
    Vec3 p0, e1, e2;
    edges(i, p0, e1, e2);
    return unitNormal(e1, e2);
}

std::uint32_t TriangleSet::addPoint(Vec3 p)
{
    points_.push_back(p);
    return std::uint32_t(points_.size() - 1);
}

std::uint32_t TriangleSet::addLook(const TriangleLook& look)
{
    looks_.push_back(look);
    return std::uint32_t(looks_.size() - 1);
}

bool TriangleSet::degenerate(Vec3 a, Vec3 b, Vec3 c)
{
    const double len = length(cross(b - a, c - a));
    return !(len > 0) || !std::isfinite(len);
}

bool TriangleSet::add(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t look)
{
    if (degenerate(points_[a], points_[b], points_[c]))
        return false;
    faces_.push_back(Face{{a, b, c}, look});
    return true;
}
