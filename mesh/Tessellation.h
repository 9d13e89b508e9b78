// The primitives' triangles as GL receives them from the draw: spheres,
// cylinder sides and disks made exactly as the GLU quadrics make them (same
// angles, same vertex order, single precision), triangles and the ground box.
#pragma once

#include "mesh/LocalMesh.h"

// gluSphere(radius, n, n): z is the polar axis.
LocalMesh tessellateSphere(double radius, int n);

// What emitCylinder draws: gluCylinder(base, top, height, n, n) along +z,
// a base disk facing -z when baseRadius > 0, a top disk at z = height facing
// +z when topRadius > 0 (gluDisk(0, radius, n, n) each).
LocalMesh tessellateCylinder(double height, double baseRadius, double topRadius, int n);

// One triangle with its face normal (x1, y1, z1, x2, ... z3).
LocalMesh tessellateTriangle(const double points[9]);

// The ground slab: the box (0, 0, 0) to (sx, sy, sz), the whole texture once
// on each face, as drawTexturedBox draws it.
LocalMesh tessellateTexturedBox(double sx, double sy, double sz);
