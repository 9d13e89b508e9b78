// One function per bounce: the direct term at the hit, then the mirror and
// the refracted rays with the weight they carry. Secondary and shadow rays
// start a hair off the surface, on the side they leave by, so they cannot
// meet the surface they leave.
#include "raytrace/Shading.h"

#include "raytrace/SurfacePoint.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const double kInfinity = std::numeric_limits<double>::infinity();

Vec3 clamp01(Vec3 c)
{
    return {std::min(1.0, std::max(0.0, c.x)), std::min(1.0, std::max(0.0, c.y)),
            std::min(1.0, std::max(0.0, c.z))};
}

bool isZero(Vec3 c) { return c.x == 0 && c.y == 0 && c.z == 0; }
double largest(Vec3 c) { return std::max(c.x, std::max(c.y, c.z)); }

// The light let through from `ray`'s origin up to tMax: every surface on the
// way multiplies it by its transmissive colour (an opaque one by 0), in any
// order, so the hierarchy is walked once and left at the first opaque one.
Vec3 shadowFactor(const Scene& scene, const Bvh& bvh, const Ray& ray, double tMax)
{
    if (!scene.transmissive)
        return bvh.occluded(ray, 0, tMax) ? Vec3(0, 0, 0) : Vec3(1, 1, 1);
    struct Walk {
        const Scene& scene;
        const Bvh& bvh;
        const Ray& ray;
        Vec3 through{1, 1, 1};
    } walk{scene, bvh, ray};
    bvh.visitHits(ray, 0, tMax, [](void* context, const Hit& hit) {
        Walk& w = *static_cast<Walk*>(context);
        w.through = mul(w.through, transmissionAt(w.scene, w.bvh, w.ray, hit));
        return !isZero(w.through);
    }, &walk);
    return walk.through;
}

// The unshadowed term I (kd max(0, N.L) + ks max(0, V.R)^n) of one light.
Vec3 lightTerm(const SurfacePoint& sp, Vec3 toEye, Vec3 towardLight, Vec3 color)
{
    const Material& m = sp.material;
    const double cosine = dot(sp.normal, towardLight);
    Vec3 term = mul(m.diffuse, color) * std::max(0.0, cosine);
    if (!isZero(m.specular)) {
        const Vec3 mirrored = sp.normal * (2 * cosine) - towardLight;
        term = term + mul(m.specular, color) * std::pow(std::max(0.0, dot(toEye, mirrored)), phongExponent(m.shininess));
    }
    return term;
}

class Tracer {
public:
    Tracer(const Scene& scene, const Bvh& bvh, const TraceSettings& settings)
        : scene_(scene), bvh_(bvh), settings_(settings)
    {
    }

    // `weight`: the product of the kr and kt colours on the way here.
    Vec3 trace(const Ray& ray, int depth, Vec3 weight) const
    {
        Hit hit;
        if (!bvh_.intersect(ray, 0, kInfinity, hit))
            return settings_.background;
        const SurfacePoint sp = describeHit(scene_, bvh_, ray, hit);
        const Vec3 d = unitVector(ray.direction);
        const double scale = std::max({std::fabs(sp.point.x), std::fabs(sp.point.y), std::fabs(sp.point.z), 1.0});
        const Vec3 offset = sp.geometric * (1e-7 * scale);
        Vec3 colour = direct(sp, -d, sp.point + offset);
        if (sp.modulated)
            colour = mul(clamp01(colour), sp.modulate);
        if (depth <= 0)
            return colour;
        const Material& m = sp.material;
        const Vec3 mirror = d - sp.normal * (2 * dot(d, sp.normal));
        if (worthTracing(weight, m.reflective))
            colour = colour + mul(m.reflective, trace(Ray{sp.point + offset, mirror}, depth - 1, mul(weight, m.reflective)));
        if (worthTracing(weight, m.transmissive)) {
            const double n1 = sp.entering ? 1 : m.index, n2 = sp.entering ? m.index : 1;
            Vec3 refracted;
            const Ray next = refractDirection(d, sp.normal, n1, n2, refracted) ? Ray{sp.point - offset, refracted}
                                                                              : Ray{sp.point + offset, mirror};
            colour = colour + mul(m.transmissive, trace(next, depth - 1, mul(weight, m.transmissive)));
        }
        return colour;
    }

private:
    bool worthTracing(Vec3 weight, Vec3 k) const
    {
        return !isZero(k) && largest(mul(weight, k)) >= settings_.threshold;
    }

    // Emission, ambient and every light's term at the point; shadow rays
    // leave from `origin`.
    Vec3 direct(const SurfacePoint& sp, Vec3 toEye, Vec3 origin) const
    {
        const Material& m = sp.material;
        Vec3 colour = m.emissive + mul(m.ambient, scene_.ambientLight);
        for (const DirectionalLight& light : scene_.lights) {
            const Vec3 term = lightTerm(sp, toEye, light.towardLight, light.color);
            if (isZero(term))
                continue;
            const Vec3 through = shadowFactor(scene_, bvh_, Ray{origin, light.towardLight}, kInfinity);
            colour = colour + mul(term, through);
        }
        for (const PointLight& light : scene_.pointLights) {
            const Vec3 toLight = light.position - sp.point;
            const double distance = length(toLight);
            if (!(distance > 0))
                continue;
            const Vec3 term = lightTerm(sp, toEye, toLight * (1 / distance), light.color);
            if (isZero(term))
                continue;
            const double denominator = light.constant + light.linear * distance + light.quadratic * distance * distance;
            const double falloff = denominator > 0 ? std::min(1.0, 1 / denominator) : 1;
            const Vec3 through = shadowFactor(scene_, bvh_, Ray{origin, light.position - origin}, 1);
            colour = colour + mul(term, through) * falloff;
        }
        return colour;
    }

    const Scene& scene_;
    const Bvh& bvh_;
    const TraceSettings& settings_;
};

}  // namespace

bool refractDirection(Vec3 d, Vec3 n, double n1, double n2, Vec3& refracted)
{
    const double eta = n1 / n2;
    const double cosIn = -dot(d, n);
    const double k = 1 - eta * eta * (1 - cosIn * cosIn);
    if (k < 0)
        return false;
    refracted = d * eta + n * (eta * cosIn - std::sqrt(k));
    return true;
}

Vec3 traceRay(const Scene& scene, const Bvh& bvh, const Ray& ray, const TraceSettings& settings)
{
    return clamp01(Tracer(scene, bvh, settings).trace(ray, settings.depth, Vec3(1, 1, 1)));
}

Vec3 shadeRay(const Scene& scene, const Bvh& bvh, const Ray& ray)
{
    return traceRay(scene, bvh, ray, TraceSettings());
}
