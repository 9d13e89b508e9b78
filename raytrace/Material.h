// What a shape's surface looks like to the shader.
#pragma once

#include "raytrace/Vec.h"

struct Material {
    Vec3 ambient;
    Vec3 diffuse;
    int texture = -1;        // index into Scene::textures; -1: plain colour
};
