// From a hit to the shading inputs. A triangle's normals are the face's
// (e1 x e2, as stored) or, on a mesh with normals, the corners' blended by
// the hit's barycentric coordinates; a mesh with materials per point blends
// them the same way.
#include "raytrace/SurfacePoint.h"

#include "raytrace/Texture.h"

namespace {

// The material with each pictured colour replaced by its texel at (u, v).
void samplePictures(const Scene& scene, Material& m, double u, double v)
{
    for (int i = 0; i < kMaterialColours; ++i)
        if (m.maps[i] >= 0 && std::size_t(m.maps[i]) < scene.textures.size())
            m.colour(i) = sampleLinearRepeat(scene.textures[std::size_t(m.maps[i])], u, v);
}

bool hasPictures(const Material& m)
{
    for (int map : m.maps)
        if (map >= 0)
            return true;
    return false;
}

// The material of triangle i at the hit, and its outward and shading normals.
void describeTriangle(const Scene& scene, std::size_t i, const Hit& hit, Material& material, Vec3& outward,
                      Vec3& shading)
{
    const TriangleSet& set = scene.triangles;
    const TriangleLook& look = set.look(i);
    outward = set.normal(i);
    shading = outward;
    const double b0 = 1 - hit.b1 - hit.b2;
    const std::uint32_t c0 = set.corner(i, 0), c1 = set.corner(i, 1), c2 = set.corner(i, 2);
    if (look.normalBase >= 0) {
        const Vec3 n = set.pointNormal(look, c0) * b0 + set.pointNormal(look, c1) * hit.b1
                       + set.pointNormal(look, c2) * hit.b2;
        if (length(n) > 0)
            shading = normalize(n);
    }
    if (look.materialBase >= 0)
        material = blendMaterials(scene.materials[set.pointMaterial(look, c0)],
                                  scene.materials[set.pointMaterial(look, c1)],
                                  scene.materials[set.pointMaterial(look, c2)], hit.b1, hit.b2);
    else
        material = scene.materials[look.material];
}

// The hit's texture coordinates on triangle i: its corners' (s, t) blended.
void triangleUv(const Scene& scene, std::size_t i, const Hit& hit, double& u, double& v)
{
    const TriangleLook& look = scene.triangles.look(i);
    const double b0 = 1 - hit.b1 - hit.b2;
    u = b0 * look.st[0][0] + hit.b1 * look.st[1][0] + hit.b2 * look.st[2][0];
    v = b0 * look.st[0][1] + hit.b1 * look.st[1][1] + hit.b2 * look.st[2][1];
}

}  // namespace

SurfacePoint describeHit(const Scene& scene, const Bvh& bvh, const Ray& ray, const Hit& hit)
{
    SurfacePoint sp;
    sp.point = ray.origin + ray.direction * hit.t;
    Vec3 outward;
    double u = 0, v = 0;
    if (hit.shape < bvh.quadricCount()) {
        const Quadric& q = scene.quadrics[hit.shape];
        sp.material = scene.materials[q.material];
        outward = quadricNormal(q, sp.point, hit.part);
        sp.normal = outward;
        if (hasPictures(sp.material))
            quadricUv(q, sp.point, hit.part, u, v);
    } else {
        const std::size_t i = hit.shape - bvh.quadricCount();
        describeTriangle(scene, i, hit, sp.material, outward, sp.normal);
        if (hasPictures(sp.material) || sp.material.texture >= 0)
            triangleUv(scene, i, hit, u, v);
        if (sp.material.texture >= 0 && std::size_t(sp.material.texture) < scene.textures.size()) {
            sp.modulated = true;
            sp.modulate = sampleLinearRepeat(scene.textures[std::size_t(sp.material.texture)], u, v);
        }
    }
    samplePictures(scene, sp.material, u, v);
    sp.entering = dot(outward, ray.direction) <= 0;
    sp.geometric = sp.entering ? outward : -outward;
    if (dot(sp.normal, sp.geometric) < 0)   // the shading normal on the ray's side too
        sp.normal = -sp.normal;
    return sp;
}

Vec3 transmissionAt(const Scene& scene, const Bvh& bvh, const Ray& ray, const Hit& hit)
{
    const Material* m;
    Material blended;
    double u = 0, v = 0;
    if (hit.shape < bvh.quadricCount()) {
        const Quadric& q = scene.quadrics[hit.shape];
        m = &scene.materials[q.material];
        if (m->maps[TRANSMISSIVE] < 0)
            return m->transmissive;
        quadricUv(q, ray.origin + ray.direction * hit.t, hit.part, u, v);
    } else {
        const std::size_t i = hit.shape - bvh.quadricCount();
        Vec3 outward, shading;
        describeTriangle(scene, i, hit, blended, outward, shading);
        m = &blended;
        if (m->maps[TRANSMISSIVE] < 0)
            return m->transmissive;
        triangleUv(scene, i, hit, u, v);
    }
    const int map = m->maps[TRANSMISSIVE];
    return std::size_t(map) < scene.textures.size() ? sampleLinearRepeat(scene.textures[std::size_t(map)], u, v)
                                                     : m->transmissive;
}
