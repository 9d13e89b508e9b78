// Ray-shape intersection: each shape tests a ray in its own space and
// reports the nearest parameter t in (tMin, tMax), nothing else; normals are
// worked out afterwards, only for the hit that is shaded.
#pragma once

#include "raytrace/Scene.h"

struct Ray {
    Vec3 origin;
    Vec3 direction;          // any length; t is in units of it
};

// Which surface of a cone a ray met. A box's part is its face, 2 axis + 1
// on the + side and 2 axis on the - side; spheres and squares have one (0).
enum ConePart { CONE_SIDE = 0, CONE_BASE = 1, CONE_TOP = 2 };

// True and `t` set when the ray meets the shape at a t in (tMin, tMax);
// `part` says which surface.
bool intersectQuadric(const Quadric& q, const Ray& worldRay, double tMin, double tMax, double& t, int& part);
// The triangle with corner p0 and edges e1 and e2 to its other corners.
bool intersectTriangle(Vec3 p0, Vec3 e1, Vec3 e2, const Ray& ray, double tMin, double tMax, double& t,
                       double& b1, double& b2);
inline bool intersectTriangle(const Triangle& tri, const Ray& ray, double tMin, double tMax, double& t,
                              double& b1, double& b2)
{
    return intersectTriangle(tri.p0, tri.e1, tri.e2, ray, tMin, tMax, t, b1, b2);
}

// The unit world-space normal of a quadric at the world point `p` on the
// surface `part` (outwards; the shader turns it towards the viewer).
Vec3 quadricNormal(const Quadric& q, Vec3 p, int part);

// The texture coordinates of the world point `p` on the surface `part`:
// squares and box faces (x + 0.5, y + 0.5) in the face's plane (on a box,
// u along the lower-numbered of the face's axes, mirrored on the - faces);
// spheres longitude around z over 2 pi and latitude from the -z pole over
// pi; cones and cylinders the angle around z over 2 pi and z / height
// (their end disks v = 0 or 1).
void quadricUv(const Quadric& q, Vec3 p, int part, double& u, double& v);

// World-space bounds, exact for every primitive.
void quadricBounds(const Quadric& q, Vec3& lo, Vec3& hi);
void triangleBounds(Vec3 p0, Vec3 e1, Vec3 e2, Vec3& lo, Vec3& hi);
