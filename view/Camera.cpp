// Orbit camera arithmetic. Eye and up are derived from the parameters; the
// look-at transform is the one gluLookAt builds.
#include "view/Camera.h"

#include <GL/gl.h>
#include <cmath>

const float Camera::kRotateGain = 0.011111111f;
const float Camera::kPanGain = 0.03f;
const float Camera::kDollyGain = 0.08f;
const double Camera::kWheelGain = 0.2;

Camera::Camera()
{
    computeEyeAndUp();
}

void Camera::setElevation(float elevationRad)
{
    if (elevationRad < 0)
        elevationRad += float(kTwoPiF);
    elevation = elevationRad;
    dirty = true;
}

void Camera::setAzimuth(float azimuthRad) { azimuth = azimuthRad; dirty = true; }
void Camera::setDolly(float d) { dolly = d; dirty = true; }
void Camera::setTwist(float twistRad) { twist = twistRad; dirty = true; }
void Camera::setLookAt(Vec3f point) { lookAt = point; dirty = true; }

void Camera::mouseDown(MouseMode mode, int x, int y)
{
    mouseMode = mode;
    lastX = float(x);
    lastY = float(y);
}

void Camera::mouseUp(int, int)
{
    mouseMode = NONE;
}

void Camera::mouseDrag(int x, int y)
{
    const float dx = float(x) - lastX;
    const float dy = float(y) - lastY;
    lastX = float(x);
    lastY = float(y);

    switch (mouseMode) {
    case ROTATE:
        setAzimuth(azimuth - dx * kRotateGain);
        setElevation(elevation + dy * kRotateGain);
        break;
    case PAN: {
        computeEyeAndUp();
        const float a = -(dx * kPanGain);
        const float b = dy * kPanGain;
        const Vec3f v = eye - lookAt;
        const Vec3f sideRaw = up.cross(v);
        // Eye on the look-at point, or up along the line of sight: there is
        // no screen plane to pan in, so the step is dropped rather than
        // writing NaN into the look-at point.
        if (!(sideRaw.length() > 0))
            break;
        const Vec3f side = sideRaw.normalized();         // right on screen
        const Vec3f upRaw = v.cross(side);
        if (!(upRaw.length() > 0))
            break;
        const Vec3f screenUp = upRaw.normalized();       // up on screen
        const Vec3f moved = lookAt + side * a + screenUp * b;
        if (!std::isfinite(moved.x) || !std::isfinite(moved.y) || !std::isfinite(moved.z))
            break;
        setLookAt(moved);
        break;
    }
    case DOLLY:
        setDolly(dolly - dy * kDollyGain);
        break;
    case NONE:
        break;
    }
}

void Camera::mouseWheel(int dy)
{
    twist = float(twist + std::fmod(dy * kWheelGain, kTwoPiF));
    computeEyeAndUp();
}

void Camera::computeEyeAndUp()
{
    const float ce = std::cos(elevation), se = std::sin(elevation);
    const float ca = std::cos(azimuth), sa = std::sin(azimuth);
    const float ct = std::cos(twist), st = std::sin(twist);
    const float d = dolly;

    // (0, 0, d) rotated about x by elevation, about y by azimuth, about z by twist.
    eye = Vec3f(lookAt.x + d * (ce * sa * ct + se * st),
                lookAt.y + d * (ce * sa * st - se * ct),
                lookAt.z + d * ce * ca);

    // Past the vertical (a quarter to three quarters of a turn) the up vector
    // flips so the picture does not turn over as the eye crosses the pole.
    const double r = std::fmod(double(elevation), kTwoPiF);
    const double s = (r > kPiF * 0.5 && r < kPiF * 1.5) ? -1.0 : 1.0;
    up = Vec3f(float(-s * st), float(s * ct), 0.0f);
    dirty = false;
}

void Camera::applyViewingTransform()
{
    if (dirty)
        computeEyeAndUp();
    applyLookAt(eye, lookAt, up);
}

void Camera::applyLookAt(Vec3f eye, Vec3f at, Vec3f up)
{
    const Vec3f f = (at - eye).normalized();
    const Vec3f u = up.normalized();
    const Vec3f side = f.cross(u).normalized();
    const Vec3f upOrtho = side.cross(f);

    const GLfloat m[16] = {side.x, upOrtho.x, -f.x, 0,
                           side.y, upOrtho.y, -f.y, 0,
                           side.z, upOrtho.z, -f.z, 0,
                           0,      0,         0,    1};
    glMultMatrixf(m);
    glTranslatef(-eye.x, -eye.y, -eye.z);
}
