// Material comparison (to share equal materials between shapes) and the
// blend of a mesh's per-corner materials.
#include "raytrace/Material.h"

#include <functional>

namespace {

// Compares materials exactly, hashes them consistently with that comparison, and interpolates
// between the three corner materials of a triangle. The loops go through Material::colour, whose
// index also selects the colour's entry in maps.
bool same(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

bool operator==(const Material& a, const Material& b)
{
    for (int i = 0; i < kMaterialColours; ++i)
        if (!same(a.colour(i), b.colour(i)) || a.maps[i] != b.maps[i])
            return false;
    return a.texture == b.texture && a.shininess == b.shininess && a.index == b.index;
}

// Must cover nothing that operator== ignores, or equal materials could hash apart.
std::size_t hashMaterial(const Material& m)
{
    std::size_t h = std::hash<double>()(m.shininess) * 31 + std::hash<double>()(m.index);
    for (int i = 0; i < kMaterialColours; ++i) {
        const Vec3& c = m.colour(i);
        h = h * 1000003 ^ std::hash<double>()(c.x);
        h = h * 1000003 ^ std::hash<double>()(c.y);
        h = h * 1000003 ^ std::hash<double>()(c.z);
        h = h * 31 + std::size_t(m.maps[i] + 1);
    }
    return h * 31 + std::size_t(m.texture + 1);
}

Material blendMaterials(const Material& a, const Material& b, const Material& c, double b1, double b2)
{
    // With b1 = 0.25 and b2 = 0.25, corner a weighs 0.5. The weights sum to 1, so equal corners
    // keep their values up to rounding.
    const double b0 = 1 - b1 - b2;
    Material m = a;
    for (int i = 0; i < kMaterialColours; ++i)
        m.colour(i) = a.colour(i) * b0 + b.colour(i) * b1 + c.colour(i) * b2;
    m.shininess = a.shininess * b0 + b.shininess * b1 + c.shininess * b2;
    m.index = a.index * b0 + b.index * b1 + c.index * b2;
    return m;
}
