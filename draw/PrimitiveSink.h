// A receiver of the scene's geometry in place of GL drawing. While one is
// installed in DrawSettings, each primitive applies the render mode and hands
// itself to the sink instead of drawing, and the creature scene hands over its
// ground slab the same way; the sink reads the current model-view matrix, the
// colours and the part name itself. Mesh export and ray tracing capture the
// scene through this one draw pass, so they see exactly what the picture shows.
#pragma once

class PrimitiveSink {
public:
    virtual ~PrimitiveSink() = default;

    // The three primitives, with the arguments the creature passed.
    virtual void sphere(double radius) = 0;
    virtual void cylinder(double height, double baseRadius, double topRadius) = 0;
    virtual void triangle(const double points[9]) = 0;   // x1, y1, z1, x2, ... z3

    // The ground: the box from (0, 0, 0) to (sx, sy, sz) under the current
    // model-view matrix with the bound texture once on each face.
    virtual void texturedBox(double sx, double sy, double sz) = 0;
};
