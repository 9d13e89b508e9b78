// Orbit camera: elevation, azimuth, dolly and twist around a look-at point,
// driven by mouse drags and the wheel. All angles are radians, all stored
// values 32-bit floats. Only applyViewingTransform and applyLookAt touch GL.
#pragma once

#include "base/DrawChoices.h"
#include "view/Vec3f.h"

enum MouseMode { NONE = 0, PAN = 1, ROTATE = 2, DOLLY = 3 };

class Camera {
public:
    Camera();

    float getElevation() const { return elevation; }
    float getAzimuth() const { return azimuth; }
    float getDolly() const { return dolly; }
    float getTwist() const { return twist; }
    Vec3f getLookAt() const { return lookAt; }
    Vec3f getEye() const { return eye; }
    Vec3f getUp() const { return up; }
    bool isDirty() const { return dirty; }
    MouseMode getMouseMode() const { return mouseMode; }

    // A negative elevation gets one turn (2 pi) added; larger values are kept.
    void setElevation(float elevationRad);
    void setAzimuth(float azimuthRad);
    void setDolly(float d);
    void setTwist(float twistRad);
    void setLookAt(Vec3f point);

    // Mouse input in the view's window pixels (y grows downward).
    void mouseDown(MouseMode mode, int x, int y);
    void mouseUp(int x, int y);
    void mouseDrag(int x, int y);
    void mouseWheel(int dy);           // positive: wheel turned down

    void computeEyeAndUp();
    void applyViewingTransform();      // needs a current GL context
    static void applyLookAt(Vec3f eye, Vec3f at, Vec3f up);

    static const float kRotateGain;    // radians per pixel
    static const float kPanGain;       // world units per pixel
    static const float kDollyGain;     // units per pixel
    static const double kWheelGain;    // radians per notch

private:
    float elevation = 0.2f;
    float azimuth = float(kPiF);
    float dolly = -20.0f;
    float twist = 0.0f;
    Vec3f lookAt;
    Vec3f eye;
    Vec3f up;
    bool dirty = false;
    float lastX = 0, lastY = 0;
    MouseMode mouseMode = NONE;
};
