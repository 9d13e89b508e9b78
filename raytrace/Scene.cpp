// Building the scene's shape lists: inverse matrices are worked out once
// here, so a quadric's intersection does no set-up per ray.
#include "raytrace/Scene.h"

namespace {

// Adding a shape rejects unusable geometry first, then numbers its material through internMaterial
// and stores the shape with that number. New materials also raise the scene's transmissive flag,
// which nothing here lowers.
bool letsLightThrough(const Material& m)
{
    return m.transmissive.x != 0 || m.transmissive.y != 0 || m.transmissive.z != 0
           || m.maps[TRANSMISSIVE] >= 0;
}

}  // namespace

std::uint32_t internMaterial(Scene& scene, const Material& material)
{
    // Only the last entry is compared, so materials A, A, B, A get numbers 0, 0, 1, 2.
    if (scene.materials.empty() || scene.materials.back() != material) {
        scene.materials.push_back(material);
        scene.transmissive = scene.transmissive || letsLightThrough(material);
    }
    return std::uint32_t(scene.materials.size() - 1);
}

void addQuadric(Scene& scene, const Affine& toWorld, QuadricKind kind, double height, double r0,
                double r1, const Material& material, bool capped)
{
    Quadric q;
    q.toWorld = toWorld;
    // Inverting before interning keeps a skipped shape from adding a material or raising the
    // transmissive flag.
    if (!invert(toWorld, q.toObject)) {
        ++scene.skippedShapes;
        return;
    }
    q.kind = kind;
    q.capped = capped;
    q.height = height;
    q.r0 = r0;
    q.r1 = r1;
    q.material = internMaterial(scene, material);
    scene.quadrics.push_back(q);
}

void addTriangle(Scene& scene, Vec3 a, Vec3 b, Vec3 c, const Material& material, const float st[3][2])
{
    if (TriangleSet::degenerate(a, b, c)) {
        ++scene.skippedShapes;
        return;
    }
    TriangleLook look;
    look.material = internMaterial(scene, material);
    // Without st, the look keeps its default coordinates.
    if (st != nullptr)
        for (int i = 0; i < 3; ++i) {
            look.st[i][0] = st[i][0];
            look.st[i][1] = st[i][1];
        }
    TriangleSet& set = scene.triangles;
    // The face uses first + 1 and first + 2, so addPoint must number these three calls
    // consecutively.
    const std::uint32_t first = set.addPoint(a);
    set.addPoint(b);
    set.addPoint(c);
    set.add(first, first + 1, first + 2, set.addLook(look));
}
