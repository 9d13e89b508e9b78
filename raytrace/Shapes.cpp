// Sphere, cone, box, square and triangle intersection. Primitives take the
// ray into object space with their precomputed inverse, where the sphere is
// the unit sphere, the cone stands on the z axis, the box is the centred
// unit cube and the square lies on z = 0; t carries over unchanged because
// the ray's direction is not renormalised.
#include "raytrace/Shapes.h"

#include <algorithm>
#include <limits>

namespace {

// Smallest root of a t^2 + 2 b t + c = 0 inside (tMin, tMax) whose point
// passes `accept`, trying the nearer root first.
template <typename Accept>
bool nearestRoot(double a, double b, double c, double tMin, double tMax, double& t, Accept accept)
{
    if (a == 0) {                          // the ray runs along the surface's axis
        if (b == 0)
            return false;
        const double root = -c / (2 * b);
        if (root > tMin && root < tMax && accept(root)) {
            t = root;
            return true;
        }
        return false;
    }
    const double disc = b * b - a * c;
    if (disc < 0)
        return false;
    // The stable pair: q = -(b + sign(b) sqrt(disc)), roots q / a and c / q.
    const double q = -(b + std::copysign(std::sqrt(disc), b));
    double r1 = q / a, r2 = q != 0 ? c / q : r1;
    if (r1 > r2)
        std::swap(r1, r2);
    if (r1 > tMin && r1 < tMax && accept(r1)) {
        t = r1;
        return true;
    }
    if (r2 > tMin && r2 < tMax && accept(r2)) {
        t = r2;
        return true;
    }
    return false;
}

bool intersectCone(const Quadric& q, Vec3 o, Vec3 d, double tMin, double tMax, double& t, int& part)
{
    const double h = q.height;
    const double zLo = std::min(0.0, h), zHi = std::max(0.0, h);
    bool hit = false;
    if (h != 0) {
        // x^2 + y^2 = (r0 + k z)^2 for z between the ends: both nappes, as GLU draws them.
        const double k = (q.r1 - q.r0) / h;
        const double ro = q.r0 + k * o.z, rd = k * d.z;
        const double a = d.x * d.x + d.y * d.y - rd * rd;
        const double b = o.x * d.x + o.y * d.y - ro * rd;
        const double c = o.x * o.x + o.y * o.y - ro * ro;
        hit = nearestRoot(a, b, c, tMin, tMax, t, [&](double s) {
            const double z = o.z + s * d.z;
            return z >= zLo && z <= zHi;
        });
        if (hit) {
            tMax = t;
            part = CONE_SIDE;
        }
    }
    // End disks, only where a radius is positive.
    if (q.capped && d.z != 0) {
        const double caps[2][2] = {{0.0, q.r0}, {h, q.r1}};
        for (int i = 0; i < 2; ++i) {
            const double z = caps[i][0], r = caps[i][1];
            if (!(r > 0))
                continue;
            const double s = (z - o.z) / d.z;
            if (!(s > tMin && s < tMax))
                continue;
            const double x = o.x + s * d.x, y = o.y + s * d.y;
            if (x * x + y * y <= r * r) {
                t = s;
                tMax = s;
                part = i == 0 ? CONE_BASE : CONE_TOP;
                hit = true;
            }
        }
    }
    return hit;
}

// The slab test against [-0.5, 0.5]^3; `part` is 2 axis + (1 on the + side).
bool intersectBox(Vec3 o, Vec3 d, double tMin, double tMax, double& t, int& part)
{
    double near = -std::numeric_limits<double>::infinity(), far = std::numeric_limits<double>::infinity();
    int nearPart = 0, farPart = 0;
    for (int a = 0; a < 3; ++a) {
        if (d[a] == 0) {
            if (o[a] < -0.5 || o[a] > 0.5)
                return false;
            continue;
        }
        double t0 = (-0.5 - o[a]) / d[a], t1 = (0.5 - o[a]) / d[a];
        int p0 = 2 * a, p1 = 2 * a + 1;
        if (t0 > t1) {
            std::swap(t0, t1);
            std::swap(p0, p1);
        }
        if (t0 > near) {
            near = t0;
            nearPart = p0;
        }
        if (t1 < far) {
            far = t1;
            farPart = p1;
        }
    }
    if (!(near <= far))
        return false;
    if (near > tMin && near < tMax) {
        t = near;
        part = nearPart;
        return true;
    }
    if (far > tMin && far < tMax) {
        t = far;
        part = farPart;
        return true;
    }
    return false;
}

bool intersectSquare(Vec3 o, Vec3 d, double tMin, double tMax, double& t)
{
    if (d.z == 0)
        return false;
    const double s = -o.z / d.z;
    if (!(s > tMin && s < tMax))
        return false;
    const double x = o.x + s * d.x, y = o.y + s * d.y;
    if (!(std::fabs(x) <= 0.5 && std::fabs(y) <= 0.5))
        return false;
    t = s;
    return true;
}

}  // namespace

bool intersectQuadric(const Quadric& q, const Ray& ray, double tMin, double tMax, double& t, int& part)
{
    const Vec3 o = q.toObject.point(ray.origin);
    const Vec3 d = q.toObject.vector(ray.direction);
    part = CONE_SIDE;
    switch (q.kind) {
    case SPHERE:
        return nearestRoot(dot(d, d), dot(o, d), dot(o, o) - 1, tMin, tMax, t, [](double) { return true; });
    case CONE:
        return intersectCone(q, o, d, tMin, tMax, t, part);
    case BOX:
        return intersectBox(o, d, tMin, tMax, t, part);
    case SQUARE:
        return intersectSquare(o, d, tMin, tMax, t);
    }
    return false;
}

bool intersectTriangle(Vec3 p0, Vec3 e1, Vec3 e2, const Ray& ray, double tMin, double tMax, double& t,
                       double& b1, double& b2)
{
    // Moller-Trumbore, with no culling: faces are two-sided.
    const Vec3 p = cross(ray.direction, e2);
    const double det = dot(e1, p);
    if (det == 0)
        return false;
    const double inv = 1.0 / det;
    const Vec3 s = ray.origin - p0;
    const double u = dot(s, p) * inv;
    if (u < 0 || u > 1)
        return false;
    const Vec3 qv = cross(s, e1);
    const double v = dot(ray.direction, qv) * inv;
    if (v < 0 || u + v > 1)
        return false;
    const double hitT = dot(e2, qv) * inv;
    if (!(hitT > tMin && hitT < tMax))
        return false;
    t = hitT;
    b1 = u;
    b2 = v;
    return true;
}

Vec3 quadricNormal(const Quadric& q, Vec3 p, int part)
{
    const Vec3 o = q.toObject.point(p);
    Vec3 n = o;                                   // the unit sphere's gradient
    if (q.kind == BOX) {
        n = Vec3();
        const int axis = part / 2;
        (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = part % 2 ? 1 : -1;
    } else if (q.kind == SQUARE) {
        n = Vec3(0, 0, 1);
    } else if (q.kind == CONE) {
        const double zSign = q.height >= 0 ? 1 : -1;
        if (part == CONE_BASE) {
            n = Vec3(0, 0, -zSign);
        } else if (part == CONE_TOP) {
            n = Vec3(0, 0, zSign);
        } else {
            const double k = (q.r1 - q.r0) / q.height;
            n = Vec3(o.x, o.y, -k * (q.r0 + k * o.z));   // gradient of x^2 + y^2 - r(z)^2
        }
    }
    // Normals go to world space by the inverse transpose.
    return normalize(q.toObject.transposedVector(n));
}

void quadricUv(const Quadric& q, Vec3 p, int part, double& u, double& v)
{
    const double kPi = 3.14159265358979323846;
    const Vec3 o = q.toObject.point(p);
    double turn = std::atan2(o.y, o.x) / (2 * kPi);   // -1/2 to 1/2
    if (turn < 0)
        turn += 1;
    switch (q.kind) {
    case SQUARE:
        u = o.x + 0.5;
        v = o.y + 0.5;
        return;
    case BOX: {
        const int axis = part / 2;
        const bool plus = part % 2 == 1;
        const int a = axis == 0 ? 1 : 0, b = axis == 2 ? 1 : 2;   // the face's axes, lower first
        u = plus ? 0.5 + o[a] : 0.5 - o[a];
        v = 0.5 + o[b];
        return;
    }
    case SPHERE:
        u = turn;
        v = std::acos(std::fmax(-1.0, std::fmin(1.0, -o.z / length(o)))) / kPi;
        return;
    case CONE:
        u = turn;
        v = part == CONE_BASE ? 0 : part == CONE_TOP ? 1 : (q.height != 0 ? o.z / q.height : 0);
        return;
    }
    u = v = 0;
}

void quadricBounds(const Quadric& q, Vec3& lo, Vec3& hi)
{
    const double (*m)[4] = q.toWorld.m;
    if (q.kind == BOX || q.kind == SQUARE) {
        // Row i spans half the sum of |m[i][j]| over the shape's axes.
        const int axes = q.kind == BOX ? 3 : 2;
        double e[3];
        for (int i = 0; i < 3; ++i) {
            e[i] = 0;
            for (int j = 0; j < axes; ++j)
                e[i] += 0.5 * std::fabs(m[i][j]);
        }
        const Vec3 c(m[0][3], m[1][3], m[2][3]), ext(e[0], e[1], e[2]);
        lo = c - ext;
        hi = c + ext;
        return;
    }
    if (q.kind == SPHERE) {
        // Row i's extent over the unit sphere is the length of that row.
        double e[3];
        for (int i = 0; i < 3; ++i)
            e[i] = std::sqrt(m[i][0] * m[i][0] + m[i][1] * m[i][1] + m[i][2] * m[i][2]);
        const Vec3 c(m[0][3], m[1][3], m[2][3]), ext(e[0], e[1], e[2]);
        lo = c - ext;
        hi = c + ext;
        return;
    }
    // The cone is the convex hull of its two end circles, so the bounds of
    // the circles bound it exactly; row i spans |r| sqrt(m[i][0]^2 + m[i][1]^2).
    lo = Vec3(1e300, 1e300, 1e300);
    hi = -lo;
    const double ends[2][2] = {{0.0, q.r0}, {q.height, q.r1}};
    for (const auto& end : ends) {
        const Vec3 c = q.toWorld.point(Vec3(0, 0, end[0]));
        const double r = std::fabs(end[1]);
        const Vec3 ext(r * std::hypot(m[0][0], m[0][1]), r * std::hypot(m[1][0], m[1][1]),
                       r * std::hypot(m[2][0], m[2][1]));
        lo = minVec(lo, c - ext);
        hi = maxVec(hi, c + ext);
    }
}

void triangleBounds(Vec3 p0, Vec3 e1, Vec3 e2, Vec3& lo, Vec3& hi)
{
    const Vec3 b = p0 + e1, c = p0 + e2;
    lo = minVec(p0, minVec(b, c));
    hi = maxVec(p0, maxVec(b, c));
}
