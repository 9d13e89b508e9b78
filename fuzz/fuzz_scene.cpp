// Fuzz target for the ray tracer's scene reader: any byte string as a .ray
// file. A refusal must be one "NAME:LINE:COLUMN: expected X, found Y" line
// (or one naming a texture that cannot be used) and an empty scene; an
// accepted scene must hold finite, invertible shapes and must trace (a small
// picture through the hierarchy, mirrors and glass included) without fault.
#include "raytrace/Bvh.h"
#include "raytrace/Camera.h"
#include "raytrace/Renderer.h"
#include "rayscene/SceneReader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_scene: %s\n", what);
        std::abort();
    }
}

bool finite(const Affine& a)
{
    for (const auto& row : a.m)
        for (double v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Scene scene;
    std::string error;
    if (!readSceneText(reinterpret_cast<const char*>(data), size, "in.ray", scene, &error)) {
        check(error.rfind("in.ray:", 0) == 0, "the message does not start with the file name");
        check((error.find(": expected ") != std::string::npos && error.find(", found ") != std::string::npos)
                  || error.find(": cannot use texture '") != std::string::npos,
              "the message is not 'expected X, found Y'");
        check(error.find('\n') == std::string::npos, "the message is more than one line");
        check(scene.quadrics.empty() && scene.triangles.empty() && scene.lights.empty(),
              "a refused file left shapes behind");
        return 0;
    }
    check(std::fabs(length(unitVector(scene.camera.direction)) - 1) < 1e-9, "the camera has no direction");
    for (const Quadric& q : scene.quadrics)
        check(finite(q.toWorld) && finite(q.toObject), "a shape's matrix is not finite");
    for (const DirectionalLight& l : scene.lights)
        check(std::fabs(length(l.towardLight) - 1) < 1e-9, "a light's direction is not a unit vector");
    for (const PointLight& l : scene.pointLights)
        check(std::isfinite(length(l.position)) && std::isfinite(l.constant + l.linear + l.quadratic),
              "a point light is not finite");
    for (const Quadric& q : scene.quadrics)
        check(q.material < scene.materials.size(), "a shape's material is missing");

    if (scene.quadrics.size() + scene.triangles.size() > 2000)
        return 0;
    const Bvh bvh(scene);
    RenderSettings settings;
    settings.width = 8;
    settings.height = 6;
    settings.threads = 1;
    renderImage(scene, bvh, PinholeCamera(scene.camera, 8, 6), settings);
    renderImage(scene, bvh, PinholeCamera::modelerView(8, 6), settings);
    return 0;
}
