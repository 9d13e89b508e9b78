// What a surface looks like to the shader: the colours of the shading model
// (see Shading.h), each of which may instead be read from a picture at the
// hit's (u, v), the Phong exponent as the file wrote it and the index of
// refraction.
#pragma once

#include "raytrace/Vec.h"

#include <cstddef>

// The colour fields, in the order of Material::maps.
enum MaterialColour { EMISSIVE, AMBIENT, DIFFUSE, SPECULAR, REFLECTIVE, TRANSMISSIVE, kMaterialColours };

struct Material {
    Vec3 ambient;
    Vec3 diffuse;
    int texture = -1;        // a picture the lit colour is multiplied by (GL's modulate); -1: none
    Vec3 emissive;
    Vec3 specular;
    Vec3 reflective;
    Vec3 transmissive;
    double shininess = 0;    // as written: at most 1 means a fraction of 128
    double index = 1;        // of refraction
    int maps[kMaterialColours] = {-1, -1, -1, -1, -1, -1};   // Scene::textures index per colour; -1: plain

    Vec3& colour(int which)
    {
        Vec3* fields[kMaterialColours] = {&emissive, &ambient, &diffuse, &specular, &reflective, &transmissive};
        return *fields[which];
    }
    const Vec3& colour(int which) const { return const_cast<Material*>(this)->colour(which); }
};

bool operator==(const Material& a, const Material& b);
// A hash of every field, for finding equal materials among many.
std::size_t hashMaterial(const Material& m);
inline bool operator!=(const Material& a, const Material& b) { return !(a == b); }

// The Phong exponent the shader uses: shininess above 1 as it is, at most 1
// as a fraction of 128 (the two ways scenes write it).
inline double phongExponent(double shininess) { return shininess > 1 ? shininess : 128 * shininess; }

// The material at barycentric coordinates (1 - b1 - b2, b1, b2) between
// the materials of a triangle's corners, field by field; pictures and the
// modulating texture are taken from the first corner.
Material blendMaterials(const Material& a, const Material& b, const Material& c, double b1, double b2);
