// Three single-precision floats with the few operations the camera needs.
#pragma once

#include <cmath>

struct Vec3f {
    float x = 0, y = 0, z = 0;

    Vec3f() = default;
    Vec3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    Vec3f operator+(const Vec3f& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3f operator-(const Vec3f& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3f operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3f cross(const Vec3f& o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // Division by the length; a zero vector gives NaNs, as the caller expects.
    Vec3f normalized() const
    {
        float len = length();
        return {x / len, y / len, z / len};
    }
};
