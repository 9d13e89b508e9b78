// Camera frames. The file's up direction is made perpendicular to the view;
// when the view runs along it, -z stands in (with +y up, looking straight
// up or down, the picture's up is then the scene's far side).
#include "raytrace/Camera.h"

#include <cmath>

PinholeCamera::PinholeCamera(const SceneCamera& camera, int width, int height)
    : width_(width), height_(height)
{
    eye_ = camera.position;
    forward_ = unitVector(camera.direction);
    Vec3 right = cross(forward_, unitVector(camera.up));
    if (length(right) < 1e-12)
        right = cross(forward_, Vec3(0, 0, -1));
    if (length(right) < 1e-12)
        right = cross(forward_, Vec3(0, 1, 0));
    right_ = normalize(right);
    up_ = cross(right_, forward_);
    const double kPi = 3.14159265358979323846;
    halfHeight_ = std::tan(camera.fovDeg * kPi / 360.0);
    halfWidth_ = halfHeight_ * double(width) / double(height);
}

PinholeCamera PinholeCamera::modelerView(int width, int height)
{
    SceneCamera view;
    view.fovDeg = 30;
    view.position = Vec3(0, 0, 0);
    view.direction = Vec3(0, 0, -1);
    return PinholeCamera(view, width, height);
}
