// The parser's camera and lights:
//   camera            = "camera" block of position, viewdir | direction, updir,
//                       look_at, fov, aspectratio, quaternion | quaternian
//   ambient_light     = "ambient_light" block of color
//   directional_light = "directional_light" block of direction, color
//   point_light       = "point_light" block of position, color and the
//                       constant, linear and quadratic attenuation coefficients
#include "rayscene/SceneParser.h"

#include <cmath>

// The camera: viewdir (or direction) and updir, or a quaternion turning the
// default view, or look_at, a point the view is turned to; the last of them
// written decides the direction.
bool SceneParser::camera(SceneRecords& records)
{
    if (records.hasCamera)
        return fail("one camera in a file");
    advance();
    SceneCamera& c = records.camera;
    c.fovDeg = 2 * std::atan(0.5) * 180 / 3.14159265358979323846;   // an image plane of height 1 at distance 1
    bool hasLookAt = false;
    Vec3 lookAt;
    const bool ok = block([&](const Token& field) {
        if (!expect("="))
            return false;
        if (isName(field, "position"))
            return vec(c.position);
        if (isName(field, "viewdir") || isName(field, "direction")) {
            hasLookAt = false;
            return nonZeroVec(c.direction);
        }
        if (isName(field, "updir"))
            return nonZeroVec(c.up);
        if (isName(field, "look_at")) {
            hasLookAt = true;
            return vec(lookAt);
        }
        if (isName(field, "fov")) {
            const Token where = token_;
            if (!number(c.fovDeg))
                return false;
            return c.fovDeg > 0 && c.fovDeg < 180 ? true
                                                  : fail("a field of view between 0 and 180 degrees", where);
        }
        if (isName(field, "aspectratio")) {
            const Token where = token_;
            if (!number(c.aspectRatio))
                return false;
            return c.aspectRatio > 0 ? true : fail("a positive aspect ratio", where);
        }
        if (isName(field, "quaternion") || isName(field, "quaternian")) {
            const Token where = token_;
            double q[4];
            if (!expect("(") || !number(q[0]) || !expect(",") || !number(q[1]) || !expect(",") || !number(q[2])
                || !expect(",") || !number(q[3]) || !expect(")"))
                return false;
            const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            if (!(norm > 0) || !std::isfinite(norm))
                return fail("a quaternion of non-zero length", where);
            // v' = v + 2 w (u x v) + 2 u x (u x v) for the unit quaternion (u, w).
            const Vec3 u(q[0] / norm, q[1] / norm, q[2] / norm);
            const double w = q[3] / norm;
            auto turn = [&](Vec3 v) { return v + cross(u, v) * (2 * w) + cross(u, cross(u, v)) * 2; };
            c.direction = turn(Vec3(0, 0, -1));
            c.up = turn(Vec3(0, 1, 0));
            hasLookAt = false;
            return true;
        }
        warnUnknown(field);
        return skipValue();
    });
    if (!ok)
        return false;
    if (hasLookAt) {
        const Vec3 toward = lookAt - c.position;
        if (!(largestComponent(toward) > 0))
            return fail("a look_at point away from the camera's position");
        c.direction = toward;
    }
    records.hasCamera = true;
    return true;
}

bool SceneParser::ambientLight(SceneRecords& records)
{
    advance();
    Vec3 color;
    const bool ok = block([&](const Token& field) {
        if (!expect("="))
            return false;
        if (isName(field, "color"))
            return vec(color);
        warnUnknown(field);
        return skipValue();
    });
    if (!ok)
        return false;
    records.hasAmbientLight = true;
    records.ambientLight = records.ambientLight + color;
    return true;
}

bool SceneParser::directionalLight(SceneRecords& records)
{
    advance();
    DirectionalLight light;
    Vec3 direction(0, 0, -1);
    const bool ok = block([&](const Token& field) {
        if (!expect("="))
            return false;
        if (isName(field, "direction"))
            return nonZeroVec(direction);
        if (isName(field, "color"))
            return vec(light.color);
        warnUnknown(field);
        return skipValue();
    });
    if (!ok)
        return false;
    light.towardLight = unitVector(-direction);   // the file gives where the light shines
    records.directionalLights.push_back(light);
    return true;
}

bool SceneParser::pointLight(SceneRecords& records)
{
    advance();
    PointLight light;
    const bool ok = block([&](const Token& field) {
        if (!expect("="))
            return false;
        if (isName(field, "position"))
            return vec(light.position);
        if (isName(field, "color"))
            return vec(light.color);
        if (isName(field, "constant_attenuation_coeff"))
            return number(light.constant);
        if (isName(field, "linear_attenuation_coeff"))
            return number(light.linear);
        if (isName(field, "quadratic_attenuation_coeff"))
            return number(light.quadratic);
        warnUnknown(field);
        return skipValue();
    });
    if (!ok)
        return false;
    records.pointLights.push_back(light);
    return true;
}
