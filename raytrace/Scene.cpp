// Building the scene's shape lists: inverse matrices and triangle edges are
// worked out once here, so intersection does no set-up per ray.
#include "raytrace/Scene.h"

void addQuadric(Scene& scene, const Affine& toWorld, QuadricKind kind, double height, double r0,
                double r1, const Material& material)
{
    Quadric q;
    q.toWorld = toWorld;
    if (!invert(toWorld, q.toObject)) {
        ++scene.skippedShapes;
        return;
    }
    q.kind = kind;
    q.height = height;
    q.r0 = r0;
    q.r1 = r1;
    q.material = material;
    scene.quadrics.push_back(q);
}

void addTriangle(Scene& scene, Vec3 a, Vec3 b, Vec3 c, const Material& material, const float st[3][2])
{
    Triangle t;
    t.p0 = a;
    t.e1 = b - a;
    t.e2 = c - a;
    const Vec3 n = cross(t.e1, t.e2);
    const double len = length(n);
    if (!(len > 0) || !std::isfinite(len)) {
        ++scene.skippedShapes;
        return;
    }
    t.normal = n * (1.0 / len);
    if (st != nullptr)
        for (int i = 0; i < 3; ++i) {
            t.st[i][0] = st[i][0];
            t.st[i][1] = st[i][1];
        }
    t.material = material;
    scene.triangles.push_back(t);
}
