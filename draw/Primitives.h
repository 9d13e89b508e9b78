// The three primitives the creature is built from. Each applies the render
// mode, then either draws with GL/GLU at the current quality or, while a ray
// scene file is open, writes one record to it instead, or, while a capture
// sink is installed, hands itself to the sink.
#pragma once

// Sphere centred on the current origin.
void emitSphere(double radius);

// Capped cylinder or cone along +z from z = 0 (baseRadius) to z = height
// (topRadius); a radius that is not positive gets no end disk.
void emitCylinder(double height, double baseRadius, double topRadius);

// One flat triangle p1, p2, p3; its normal is (p2 - p1) x (p3 - p1), unscaled.
void emitTriangle(double x1, double y1, double z1,
                  double x2, double y2, double z2,
                  double x3, double y3, double z3);
