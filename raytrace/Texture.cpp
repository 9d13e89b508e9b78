// Bilinear, repeating texture lookup. Texel centres sit at (i + 0.5) / width,
// so the sample point is shifted by half a texel before splitting it into a
// whole texel and a fraction.
#include "raytrace/Texture.h"

#include <cmath>

namespace {

int wrap(long long i, int size)
{
    const long long m = i % size;
    return int(m < 0 ? m + size : m);
}

Vec3 texel(const Texture& texture, int x, int y)
{
    const std::uint8_t* p = &texture.rgb[(std::size_t(y) * std::size_t(texture.width) + std::size_t(x)) * 3];
    return Vec3(p[0], p[1], p[2]) * (1.0 / 255.0);
}

}  // namespace

Vec3 sampleLinearRepeat(const Texture& texture, double s, double t)
{
    if (texture.width <= 0 || texture.height <= 0)
        return Vec3(1, 1, 1);
    const double u = s * texture.width - 0.5, v = t * texture.height - 0.5;
    if (!(std::fabs(u) < 1e15) || !(std::fabs(v) < 1e15))   // also NaN
        return Vec3(1, 1, 1);
    const double fu = std::floor(u), fv = std::floor(v);
    const double a = u - fu, b = v - fv;
    const long long iu = (long long)fu, iv = (long long)fv;
    const int x0 = wrap(iu, texture.width), x1 = wrap(iu + 1, texture.width);
    const int y0 = wrap(iv, texture.height), y1 = wrap(iv + 1, texture.height);
    return texel(texture, x0, y0) * ((1 - a) * (1 - b)) + texel(texture, x1, y0) * (a * (1 - b))
         + texel(texture, x0, y1) * ((1 - a) * b) + texel(texture, x1, y1) * (a * b);
}
