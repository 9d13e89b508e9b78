// Pinhole cameras: the scene file's (position, direction, +y up, vertical
// field of view) or the modeler's view (eye at the origin looking down -z
// with a 30 degree vertical field of view), both at the image's aspect ratio.
#pragma once

#include "raytrace/Scene.h"
#include "raytrace/Shapes.h"

class PinholeCamera {
public:
    PinholeCamera(const SceneCamera& camera, int width, int height);
    // The modeler's view: what gluPerspective(30, width / height, ...) shows.
    static PinholeCamera modelerView(int width, int height);

    // The ray through the image point (x, y), in pixels from the top-left
    // corner (pixel centres at half-integers).
    Ray rayThrough(double x, double y) const
    {
        const double u = (2 * x / width_ - 1) * halfWidth_;
        const double v = (1 - 2 * y / height_) * halfHeight_;
        return {eye_, forward_ + right_ * u + up_ * v};
    }

private:
    Vec3 eye_, forward_, right_, up_;   // unit forward, right and up vectors
    double halfWidth_ = 1, halfHeight_ = 1;   // tangents of the half fields of view
    double width_, height_;
};
