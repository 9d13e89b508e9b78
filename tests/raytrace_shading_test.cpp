// The shading model and the new shapes against answers worked out here:
// the Phong term at a known point for both ways of writing shininess, a
// point light's falloff at a known distance, Snell's law and total internal
// reflection at known angles, the shadow of a glass sphere (its colour
// squared), mirrors, depth and threshold, the background, texture colours
// at known (u, v) on squares, boxes, spheres and cylinders, smooth normals
// and blended materials, and hit points on boxes, squares and cylinders.
#include "io/Bmp.h"
#include "raytrace/Bvh.h"
#include "rayscene/SceneReader.h"
#include "raytrace/Shading.h"

#include "tests/support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

const double kPi = 3.14159265358979323846;

Scene sceneOf(const std::string& body, const std::string& file = "s.ray")
{
    const std::string text = "SBT-raytracer 1.0\n" + body;
    Scene scene;
    std::string error;
    EXPECT_TRUE(readSceneText(text.data(), text.size(), file, scene, &error)) << error;
    return scene;
}

Vec3 trace(const Scene& scene, Vec3 from, Vec3 direction, const TraceSettings& settings = TraceSettings())
{
    const Bvh bvh(scene);
    return traceRay(scene, bvh, Ray{from, direction}, settings);
}

void expectColour(Vec3 actual, Vec3 expected, const std::string& what, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

std::string num(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The unit sphere seen at (0, 0, 1) from +z: N = V = +z; the light from
// (0, 1, 1) gives N.L = 1/sqrt 2, R = (0, -1, 1)/sqrt 2, V.R = 1/sqrt 2.
TEST(RaytraceShading, PhongTermAtAKnownPoint)
{
    const double c = 1 / std::sqrt(2.0);
    const struct { double shininess, exponent; } kCases[] = {
        {10, 10}, {64, 64}, {1, 128}, {0.05, 6.4}, {0.5, 64}, {1.0001, 1.0001}, {0, 0},
    };
    for (const auto& k : kCases) {
        const Scene scene = sceneOf("directional_light { direction = (0, -1, -1); color = (1, 0.5, 1); }\n"
                                    "sphere { material = { diffuse = (0.5, 0.5, 0); specular = (0.25, 0.25, 0.25);"
                                    " shininess = " + num(k.shininess) + "; } }");
        const double diffuse = 0.5 * c, specular = 0.25 * std::pow(c, k.exponent);
        expectColour(trace(scene, Vec3(0, 0, 10), Vec3(0, 0, -1)),
                     Vec3(diffuse + specular, 0.5 * (diffuse + specular), specular), "shininess " + num(k.shininess));
    }
}

// ke + ka Ia with the ambient lights summed; no light in a public scene
// means no ambient, in the modeler's dialect white.
TEST(RaytraceShading, EmissiveAndAmbient)
{
    const std::string sphere = "sphere { material = { emissive = (0.1, 0, 0); ambient = (0.5, 0.5, 1); } }";
    expectColour(trace(sceneOf("ambient_light { color = (0.2, 0.4, 0.1); } ambient_light { color = (0.2, 0, 0); }"
                               + sphere), Vec3(0, 0, 10), Vec3(0, 0, -1)),
                 Vec3(0.1 + 0.5 * 0.4, 0.5 * 0.4, 0.1), "two ambient lights");
    expectColour(trace(sceneOf(sphere), Vec3(0, 0, 10), Vec3(0, 0, -1)), Vec3(0.1, 0, 0), "no ambient light");
    const std::string modeler = "Qel-raytracer 1.0\n" + sphere;
    Scene scene;
    std::string error;
    ASSERT_TRUE(readSceneText(modeler.data(), modeler.size(), "m.ray", scene, &error)) << error;
    expectColour(trace(scene, Vec3(0, 0, 10), Vec3(0, 0, -1)), Vec3(0.6, 0.5, 1), "modeler's dialect");
}

// A square on z = 0 under a point light at height d straight above the hit:
// N.L = 1, so the colour is kd I min(1, 1 / (a + b d + c d^2)).
TEST(RaytraceShading, PointLightFallsOffWithDistance)
{
    const struct { double d, a, b, c; const char* coefficients; } kCases[] = {
        {4, 0, 0, 1, ""},                                                        // absent: 0, 0, 1
        {4, 0.25, 0.5, 0.1, "constant_attenuation_coeff = 0.25; linear_attenuation_coeff = 0.5;"
                            " quadratic_attenuation_coeff = 0.1;"},
        {10, 0.25, 0.003372407, 0.000045492, "constant_attenuation_coeff = 0.25; linear_attenuation_coeff = "
                                             "0.003372407; quadratic_attenuation_coeff = 0.000045492;"},   // above 1: 1
        {3, 0, 0, 0, "quadratic_attenuation_coeff = 0;"},                        // a zero denominator: 1
    };
    for (const auto& k : kCases) {
        const Scene scene = sceneOf("point_light { position = (0.1, 0.2, " + num(k.d) + "); color = (1, 0.5, 0.25); "
                                    + k.coefficients + " }\n"
                                    "square { material = { diffuse = (0.8, 0.8, 0.8); } }");
        const double denominator = k.a + k.b * k.d + k.c * k.d * k.d;
        const double falloff = denominator > 0 ? std::min(1.0, 1 / denominator) : 1;
        expectColour(trace(scene, Vec3(0.1, 0.2, 20), Vec3(0, 0, -1)), Vec3(0.8, 0.4, 0.2) * falloff,
                     "distance " + num(k.d));
    }
}

// Snell: sin t2 = n1 / n2 sin t1; past the critical angle asin(n2 / n1) nothing refracts.
TEST(RaytraceShading, SnellsLawAndTotalInternalReflection)
{
    const struct { double angleDeg, n1, n2; } kCases[] = {
        {30, 1, 1.5}, {60, 1, 1.33}, {0, 1, 2}, {40, 1.5, 1}, {41.8, 1.5, 1},
    };
    for (const auto& k : kCases) {
        const double a = k.angleDeg * kPi / 180;
        Vec3 refracted;
        ASSERT_TRUE(refractDirection(Vec3(std::sin(a), 0, -std::cos(a)), Vec3(0, 0, 1), k.n1, k.n2, refracted))
            << k.angleDeg;
        const double s = k.n1 / k.n2 * std::sin(a);
        expectColour(refracted, Vec3(s, 0, -std::sqrt(1 - s * s)), "angle " + num(k.angleDeg), 1e-12);
    }
    for (const double angleDeg : {41.9, 45.0, 80.0}) {   // critical angle asin(1 / 1.5) = 41.81 degrees
        const double a = angleDeg * kPi / 180;
        Vec3 refracted;
        EXPECT_FALSE(refractDirection(Vec3(std::sin(a), 0, -std::cos(a)), Vec3(0, 0, 1), 1.5, 1, refracted))
            << angleDeg;
    }
}

// Through a glass slab (z from -0.5 to 0.5, index 1.5) at 30 degrees the ray
// is shifted by tan(asin(1/3)) and goes on parallel: it meets a small red
// lamp at x = 4.5 tan 30 + tan(asin(1/3)) + 1.5 tan 30 on z = -2, which the
// straight ray (at 7 tan 30) misses.
TEST(RaytraceShading, RefractionThroughASlab)
{
    const double t30 = std::tan(kPi / 6), inside = std::tan(std::asin(1 / 3.0));
    const double lampX = 4.5 * t30 + inside + 1.5 * t30;
    const std::string lamp = "translate(" + num(lampX) + ", 0, -2, scale(0.1, square { material = { emissive = (1, 0, 0); } }))\n"
                             "translate(" + num(7 * t30) + ", 0, -2, scale(0.1, square { material = { emissive = (0, 1, 0); } }))\n";
    const Vec3 along(std::sin(kPi / 6), 0, -std::cos(kPi / 6));
    const Scene glass = sceneOf(lamp + "scale(100, 100, 1, box { material = { transmissive = (1, 1, 1); index = 1.5; } })");
    expectColour(trace(glass, Vec3(0, 0, 5), along), Vec3(1, 0, 0), "index 1.5");
    const Scene air = sceneOf(lamp + "scale(100, 100, 1, box { material = { transmissive = (1, 1, 1); index = 1; } })");
    expectColour(trace(air, Vec3(0, 0, 5), along), Vec3(0, 1, 0), "index 1");
}

// From inside a slab of index n a ray meets the top at 45 degrees: with
// n = 1.5 (critical angle 41.8) it is mirrored and, at depth 1, sees the
// slab's own glow e from inside (e + kt e); with n = 1.2 (critical 56.4) it
// leaves and sees the green lamp above (e + kt green).
TEST(RaytraceShading, TotalInternalReflectionMirrors)
{
    const std::string lamp = "translate(0, 0, 3, scale(100, square { material = { emissive = (0, 1, 0); } }))\n";
    TraceSettings depthOne;
    depthOne.depth = 1;
    const Vec3 along = normalize(Vec3(1, 0, 1));
    for (const double index : {1.5, 1.2}) {
        const Scene scene = sceneOf(lamp + "scale(100, 100, 1, box { material = { emissive = (0, 0, 0.2); "
                                           "transmissive = (0.5, 0.5, 0.5); index = " + num(index) + "; } })");
        const Vec3 expected = index == 1.5 ? Vec3(0, 0, 0.2 + 0.5 * 0.2) : Vec3(0, 0.5, 0.2);
        expectColour(trace(scene, Vec3(0, 0, 0), along, depthOne), expected, "index " + num(index));
    }
}

// A floor lit straight from above through a glass sphere: the shadow ray
// crosses the sphere twice, so the light is multiplied by kt squared; an
// opaque sphere blocks it. The eye ray passes the sphere at 1.41 from its centre.
TEST(RaytraceShading, ShadowThroughATransmissiveSphere)
{
    const struct { const char* kt; Vec3 expected; } kCases[] = {
        {"(0.5, 0.8, 1)", {0.25, 0.64, 1}}, {"(0, 0, 0)", {0, 0, 0}}, {"(1, 1, 1)", {1, 1, 1}},
    };
    for (const auto& k : kCases) {
        const Scene scene = sceneOf(std::string("directional_light { direction = (0, 0, -1); color = (1, 1, 1); }\n"
                                                "scale(10, square { material = { diffuse = (1, 1, 1); } })\n"
                                                "translate(0, 0, 2, sphere { material = { transmissive = ") + k.kt
                                    + "; } })");
        TraceSettings direct;
        direct.depth = 0;
        expectColour(trace(scene, Vec3(5, 0, 5), Vec3(-1, 0, -1), direct), k.expected, k.kt);
    }
    // The same towards a point light between the floor and the sphere: nothing in the way.
    const Scene below = sceneOf("point_light { position = (0, 0, 0.5); color = (1, 1, 1); constant_attenuation_coeff = 1;"
                                " quadratic_attenuation_coeff = 0; }\n"
                                "scale(10, square { material = { diffuse = (1, 1, 1); } })\n"
                                "translate(0, 0, 2, sphere { })");
    expectColour(trace(below, Vec3(5, 0, 5), Vec3(-1, 0, -1)), Vec3(1, 1, 1), "point light under the sphere");
}

// A mirror floor at 45 degrees to the ray sends it to a lamp: kr times the
// lamp; depth 0 and a weight under the threshold stop it; rays that meet
// nothing give the background.
TEST(RaytraceShading, MirrorsDepthThresholdAndBackground)
{
    const std::string lamp = "translate(-5, 0, 5, rotate(0, 1, 0, -0.7853981633974483, square { "
                             "material = { emissive = (1, 1, 1); } }))\n";
    auto mirror = [&](const std::string& kr) {
        return sceneOf(lamp + "scale(4, square { material = { reflective = " + kr + "; } })");
    };
    const Vec3 from(5, 0, 5), along(-1, 0, -1);
    expectColour(trace(mirror("(0.5, 0.25, 0.125)"), from, along), Vec3(0.5, 0.25, 0.125), "mirror");
    TraceSettings settings;
    settings.depth = 0;
    expectColour(trace(mirror("(0.5, 0.25, 0.125)"), from, along, settings), Vec3(0, 0, 0), "depth 0");
    settings = TraceSettings();
    expectColour(trace(mirror("(0.0009, 0.0009, 0.0009)"), from, along, settings), Vec3(0, 0, 0), "below 0.001");
    expectColour(trace(mirror("(0.002, 0.002, 0.002)"), from, along, settings), Vec3(0.002, 0.002, 0.002),
                 "above 0.001");
    settings.background = Vec3(0.2, 0.4, 0.6);
    expectColour(trace(mirror("(0.5, 0.5, 0.5)"), Vec3(0, 0, 5), Vec3(0, 0, 1), settings), Vec3(0.2, 0.4, 0.6),
                 "nothing hit");
    expectColour(trace(mirror("(0.5, 0.5, 0.5)"), Vec3(0, 0, 5), Vec3(0, 0, -1), settings), Vec3(0.1, 0.2, 0.3),
                 "the mirror shows the background");
}

// Pictures sampled at the hit's (u, v), v = 0 at the picture's bottom row;
// each point below sits at a texel's centre, so the colour is that texel.
class RaytraceTextures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 4 x 2: bottom row red, green, blue, white; top row black, yellow, cyan, magenta.
        const unsigned char rgb[24] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255,
                                       0, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 255};
        std::string error;
        ASSERT_TRUE(writeBmp(dir.path("tex.bmp").c_str(), 4, 2, rgb, &error)) << error;
    }
    Vec3 colourOn(const std::string& shape, Vec3 from, Vec3 along)
    {
        const Scene scene = sceneOf(shape + " { material = { emissive = map(tex.bmp); } }", dir.path("s.ray"));
        return trace(scene, from, along);
    }
    TempDir dir;
};

TEST_F(RaytraceTextures, SquareAndBoxFaces)
{
    const Vec3 red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1), white(1, 1, 1), yellow(1, 1, 0), magenta(1, 0, 1);
    // Square from +z: u = x + 0.5, v = y + 0.5; texel centres at u = 1/8, 3/8, ... and v = 1/4, 3/4.
    expectColour(colourOn("square", Vec3(-0.375, -0.25, 5), Vec3(0, 0, -1)), red, "square bottom-left");
    expectColour(colourOn("square", Vec3(0.375, 0.25, 5), Vec3(0, 0, -1)), magenta, "square top-right");
    // Box +z face: as the square. -z face: u = 0.5 - x (mirrored).
    expectColour(colourOn("box", Vec3(-0.125, -0.25, 5), Vec3(0, 0, -1)), green, "box +z");
    expectColour(colourOn("box", Vec3(-0.125, -0.25, -5), Vec3(0, 0, 1)), blue, "box -z");
    // +x face: u along y, v along z; -y face: u = 0.5 - x, v along z.
    expectColour(colourOn("box", Vec3(5, 0.375, -0.25), Vec3(-1, 0, 0)), white, "box +x");
    expectColour(colourOn("box", Vec3(-0.125, -5, 0.25), Vec3(0, 1, 0)), Vec3(0, 1, 1), "box -y");
    expectColour(colourOn("box", Vec3(-0.125, 5, 0.25), Vec3(0, -1, 0)), yellow, "box +y");
}

// Sphere: u the longitude around z from +x over 2 pi, v the latitude from
// the -z pole over pi. Cylinder: u the angle, v = z.
TEST_F(RaytraceTextures, SphereAndCylinder)
{
    const double a45 = kPi / 4;
    // Longitude 45 degrees (u = 1/8) on the equator (v = 1/2, between the rows: their mean).
    expectColour(colourOn("sphere", Vec3(10 * std::cos(a45), 10 * std::sin(a45), 0), Vec3(-1, -1, 0)),
                 Vec3(0.5, 0, 0), "sphere at u 1/8, v 1/2");
    // Latitude -45 degrees (v = 1/4) at longitude 135 degrees (u = 3/8): green.
    const Vec3 p(std::cos(3 * a45) * std::cos(a45), std::sin(3 * a45) * std::cos(a45), -std::sin(a45));
    expectColour(colourOn("sphere", p * 10, -p), Vec3(0, 1, 0), "sphere at u 3/8, v 1/4", 1e-6);
    // Cylinder at 225 degrees (u = 5/8), z = 0.75 (v = 3/4): cyan.
    expectColour(colourOn("cylinder", Vec3(10 * std::cos(5 * a45), 10 * std::sin(5 * a45), 0.75), Vec3(1, 1, 0)),
                 Vec3(0, 1, 1), "cylinder at u 5/8, v 3/4", 1e-6);
}

// A triangle with normals per corner lit along +z: the colour is the
// normal blended at the hit and normalised, dotted with +z; materials per
// corner blend field by field.
TEST(RaytraceShading, SmoothNormalsAndBlendedMaterials)
{
    const Scene scene = sceneOf("directional_light { direction = (0, 0, -1); color = (1, 1, 1); }\n"
                                "trimesh { points = ((0,0,0), (1,0,0), (0,1,0)); faces = ((0,1,2));"
                                " normals = ((0,0,1), (1,0,1), (0,1,2));"
                                " materials = ({ diffuse = (1,0,0); }, { diffuse = (0,1,0); }, { diffuse = (0,0,1); }); }");
    const double b1 = 0.2, b2 = 0.3, b0 = 0.5;
    const Vec3 n = normalize(Vec3(0, 0, 1) * b0 + normalize(Vec3(1, 0, 1)) * b1 + normalize(Vec3(0, 1, 2)) * b2);
    expectColour(trace(scene, Vec3(b1, b2, 5), Vec3(0, 0, -1)), Vec3(b0, b1, b2) * n.z, "blended", 1e-12);
}

// Hit points of the new shapes, by the hierarchy.
TEST(RaytraceShading, HitPointsOfBoxesSquaresAndCylinders)
{
    const struct { const char* shape; Vec3 from, along; double t; } kCases[] = {
        {"rotate(0, 0, 1, 0.7853981633974483, box {})", {10, 0, 0}, {-1, 0, 0}, 10 - std::sqrt(0.5)},   // the edge
        {"scale(2, 3, 4, box {})", {0.2, 0.3, 10}, {0, 0, -1}, 8},
        {"box {}", {0.6, 0, 10}, {0, 0, -1}, -1},
        {"rotate(1, 0, 0, 0.5, square {})", {0, 0.4, 10}, {0, 0, -1}, 10 - 0.4 * std::tan(0.5)},
        {"square {}", {0.49, -0.49, -3}, {0, 0, 1}, 3},
        {"square {}", {0.51, 0, -3}, {0, 0, 1}, -1},
        {"cylinder {}", {0.5, 0, 5}, {0, 0, -1}, 4},                       // the top cap at z = 1
        {"cylinder { capped = false; }", {0.5, 0, 5}, {0, 0, -1}, -1},   // down the open tube
        {"cylinder { capped = false; }", {5, 0, 0.5}, {-1, 0, 0}, 4},
        {"cylinder {}", {5, 0, 1.5}, {-1, 0, 0}, -1},
        {"cone { capped = false; }", {0.5, 0, -5}, {0, 0, 1}, 5.5},       // no base: the side at z = 0.5
    };
    for (const auto& k : kCases) {
        const Scene scene = sceneOf(k.shape);
        const Bvh bvh(scene);
        Hit hit;
        const bool met = bvh.intersect(Ray{k.from, k.along}, 0, 1e30, hit);
        EXPECT_EQ(met, k.t > 0) << k.shape;
        if (met && k.t > 0) {
            EXPECT_NEAR(hit.t, k.t, 1e-12) << k.shape;
        }
    }
}

}  // namespace
