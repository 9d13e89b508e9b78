// Direct lighting with hard shadows. Normals face the incoming ray (faces are
// two-sided), and shadow rays start a hair off the surface along that normal
// so they cannot meet the surface they leave.
#include "raytrace/Shading.h"

#include "raytrace/Texture.h"

#include <algorithm>
#include <limits>

namespace {

Vec3 clamp01(Vec3 c)
{
    return {std::min(1.0, std::max(0.0, c.x)), std::min(1.0, std::max(0.0, c.y)),
            std::min(1.0, std::max(0.0, c.z))};
}

}  // namespace

Vec3 shadeRay(const Scene& scene, const Bvh& bvh, const Ray& ray)
{
    const double kInfinity = std::numeric_limits<double>::infinity();
    Hit hit;
    if (!bvh.intersect(ray, 0, kInfinity, hit))
        return Vec3(0, 0, 0);
    const Vec3 p = ray.origin + ray.direction * hit.t;
    const Material* material;
    Vec3 n;
    const TriangleLook* look = nullptr;
    if (hit.shape < bvh.quadricCount()) {
        const Quadric& q = scene.quadrics[hit.shape];
        material = &q.material;
        n = quadricNormal(q, p, hit.part);
    } else {
        const std::size_t i = hit.shape - bvh.quadricCount();
        look = &scene.triangles.look(i);
        material = &look->material;
        n = scene.triangles.normal(i);
    }
    if (dot(n, ray.direction) > 0)
        n = -n;

    const double scale = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z), 1.0});
    const Vec3 shadowOrigin = p + n * (1e-7 * scale);
    Vec3 colour = material->ambient;
    for (const DirectionalLight& light : scene.lights) {
        const double cosine = dot(n, light.towardLight);
        if (cosine <= 0)
            continue;
        if (bvh.occluded(Ray{shadowOrigin, light.towardLight}, 0, kInfinity))
            continue;
        colour = colour + mul(material->diffuse, light.color) * cosine;
    }
    colour = clamp01(colour);
    if (material->texture >= 0 && look != nullptr
        && std::size_t(material->texture) < scene.textures.size()) {
        const double b0 = 1 - hit.b1 - hit.b2;
        const double s = b0 * look->st[0][0] + hit.b1 * look->st[1][0] + hit.b2 * look->st[2][0];
        const double t = b0 * look->st[0][1] + hit.b1 * look->st[1][1] + hit.b2 * look->st[2][1];
        colour = mul(colour, sampleLinearRepeat(scene.textures[std::size_t(material->texture)], s, t));
    }
    return colour;
}
