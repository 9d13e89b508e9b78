// The ray tracer's geometry and shading against answers worked out by hand:
// a sphere's silhouette size, a sheared ellipsoid's outline and normals, a
// cone's caps, a triangle's back, a shadow's edge; the hierarchy against
// testing every shape; and the same bytes at any thread count.
#include "raytrace/Bvh.h"
#include "raytrace/Camera.h"
#include "raytrace/Renderer.h"
#include "raytrace/Shading.h"
#include "raytrace/Texture.h"

#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace {

const double kPi = 3.14159265358979323846;

Affine matrixOf(const double rows[3][4])
{
    Affine a;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            a.m[r][c] = rows[r][c];
    return a;
}

Material plain(double ambient, double diffuse)
{
    Material m;
    m.ambient = Vec3(ambient, ambient, ambient);
    m.diffuse = Vec3(diffuse, diffuse, diffuse);
    return m;
}

void addLight(Scene& scene, Vec3 towardLight)
{
    scene.lights.push_back({normalize(towardLight), Vec3(1, 1, 1)});
}

// The red channel of a pixel (bottom-up rows) as 0 to 255.
int red(const std::vector<std::uint8_t>& image, int width, int height, int x, int yFromTop)
{
    return image[(std::size_t(height - 1 - yFromTop) * std::size_t(width) + std::size_t(x)) * 3];
}

// A unit sphere at distance D seen through a vertical field of view F on an
// image N pixels high covers a disk of radius tan(asin(1 / D)) / tan(F / 2) * N / 2.
TEST(RaytraceGeometry, SphereSilhouetteHasTheAnalyticRadius)
{
    const struct { double distance, fovDeg; int size; } kCases[] = {
        {5, 30, 200}, {3, 60, 240}, {20, 10, 160}, {1.5, 90, 200},
    };
    for (const auto& c : kCases) {
        Scene scene;
        addQuadric(scene, Affine(), SPHERE, 0, 0, 0, plain(1, 0));
        scene.camera.position = Vec3(0, 0, c.distance);
        scene.camera.direction = Vec3(0, 0, -1);
        scene.camera.fovDeg = c.fovDeg;
        const Bvh bvh(scene);
        RenderSettings settings;
        settings.width = settings.height = c.size;
        const auto image = renderImage(scene, bvh, PinholeCamera(scene.camera, c.size, c.size), settings);
        long covered = 0;
        for (std::size_t i = 0; i < image.size(); i += 3)
            covered += image[i] == 255;
        const double expected = std::tan(std::asin(1 / c.distance)) / std::tan(c.fovDeg * kPi / 360) * c.size / 2;
        EXPECT_NEAR(std::sqrt(covered / kPi), expected, 0.3) << "distance " << c.distance;
    }
}

// Seen from far along -z, the ellipsoid A u + 0 (u on the unit sphere)
// projects to the ellipse y' (B B')^-1 y <= 1, B being A's first two rows.
TEST(RaytraceGeometry, ShearedEllipsoidOutlineIsTheProjectedEllipse)
{
    const double rows[3][4] = {{1.5, 0.8, 0.3, 0}, {0, 0.6, -0.4, 0}, {0.2, 0.5, 1.1, 0}};
    Scene scene;
    addQuadric(scene, matrixOf(rows), SPHERE, 0, 0, 0, plain(1, 0));
    scene.camera.position = Vec3(0, 0, 1000);
    scene.camera.fovDeg = 2 * std::atan(3.0 / 1000) * 180 / kPi;   // the image spans y from -3 to 3
    const int n = 300;
    const Bvh bvh(scene);
    RenderSettings settings;
    settings.width = settings.height = n;
    const auto image = renderImage(scene, bvh, PinholeCamera(scene.camera, n, n), settings);

    // (B B')^-1 for the 2 x 2 matrix B B'.
    const double a = rows[0][0] * rows[0][0] + rows[0][1] * rows[0][1] + rows[0][2] * rows[0][2];
    const double b = rows[0][0] * rows[1][0] + rows[0][1] * rows[1][1] + rows[0][2] * rows[1][2];
    const double d = rows[1][0] * rows[1][0] + rows[1][1] * rows[1][1] + rows[1][2] * rows[1][2];
    const double det = a * d - b * b;
    int inside = 0, wrong = 0;
    for (int py = 0; py < n; ++py)
        for (int px = 0; px < n; ++px) {
            const double x = ((px + 0.5) / n * 2 - 1) * 3, y = (1 - (py + 0.5) / n * 2) * 3;
            const double q = (d * x * x - 2 * b * x * y + a * y * y) / det;
            const bool covered = red(image, n, n, px, py) == 255;
            inside += q < 1;
            if ((q < 0.98 && !covered) || (q > 1.02 && covered))
                ++wrong;
        }
    EXPECT_GT(inside, 5000);
    EXPECT_EQ(wrong, 0);
}

// Brightness under a light along +z with diffuse 1 is the normal's z part.
// For the sheared, nearly flat sphere the normal is the plane z = 0.5 x's,
// (-0.5, 0, 1) / |.|; for the sphere stretched to x radius 2 hit at x = 1
// the object point is (0.5, 0, sqrt 0.75) and the normal (0.25, 0, sqrt 0.75) / |.|.
TEST(RaytraceGeometry, NormalsFollowTheInverseTranspose)
{
    const struct { const char* name; double rows[3][4]; double x, y, brightness; } kCases[] = {
        {"tilted disk", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0.5, 0, 0.001, 0}}, 0.2, 0.1, 1 / std::sqrt(1.25)},
        {"stretched", {{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 1, 0, std::sqrt(0.75) / std::sqrt(0.0625 + 0.75)},
        {"unit", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0.6, 0, 0.8},
    };
    for (const auto& c : kCases) {
        Scene scene;
        addQuadric(scene, matrixOf(c.rows), SPHERE, 0, 0, 0, plain(0, 1));
        addLight(scene, Vec3(0, 0, 1));
        const Bvh bvh(scene);
        const Vec3 colour = shadeRay(scene, bvh, Ray{Vec3(c.x, c.y, 10), Vec3(0, 0, -1)});
        EXPECT_NEAR(colour.x, c.brightness, 1e-3) << c.name;
    }
}

// Cone r0 = 1, r1 = 0, height 2: its side's normal (x, y, 0.5 r) makes
// n.z = 0.5 / sqrt(1.25) under a light along the axis; a cap gives 1.
TEST(RaytraceGeometry, ConeHasCapsOnlyWhereARadiusIsPositive)
{
    const double side = 0.5 / std::sqrt(1.25);
    const struct { double r0, r1, viewZ, brightness, hitZ; } kCases[] = {
        {1, 0, +1, side, 1},    // looking down on the tip: the side, no top cap
        {1, 0, -1, 1, 0},       // from below: the base disk
        {0, 1, +1, 1, 2},       // the top disk
        {0, 1, -1, side, 1},    // from below: the side
        {1, 1, +1, 1, 2},       // a cylinder: both disks
        {1, 1, -1, 1, 0},
    };
    for (const auto& c : kCases) {
        Scene scene;
        addQuadric(scene, Affine(), CONE, 2, c.r0, c.r1, plain(0, 1));
        addLight(scene, Vec3(0, 0, c.viewZ));
        const Bvh bvh(scene);
        const Ray ray{Vec3(0.5, 0, 10 * c.viewZ), Vec3(0, 0, -c.viewZ)};
        Hit hit;
        ASSERT_TRUE(bvh.intersect(ray, 0, 1e30, hit));
        EXPECT_NEAR(ray.origin.z + hit.t * ray.direction.z, c.hitZ, 1e-9) << c.r0 << " " << c.r1 << " " << c.viewZ;
        EXPECT_NEAR(shadeRay(scene, bvh, ray).x, c.brightness, 1e-9) << c.r0 << " " << c.r1 << " " << c.viewZ;
    }
}

// A triangle facing +z, seen from -z: it is hit, and lit when the light is
// on the viewer's side; ambient 0.25, diffuse 0.5.
TEST(RaytraceGeometry, TriangleSeenFromItsBack)
{
    const struct { double lightZ, brightness; } kCases[] = {{-1, 0.75}, {+1, 0.25}};
    for (const auto& c : kCases) {
        Scene scene;
        addTriangle(scene, Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), plain(0.25, 0.5));
        addLight(scene, Vec3(0, 0, c.lightZ));
        const Bvh bvh(scene);
        EXPECT_NEAR(shadeRay(scene, bvh, Ray{Vec3(0.2, 0.2, -5), Vec3(0, 0, 1)}).x, c.brightness, 1e-12)
            << "light z " << c.lightZ;
    }
}

// A unit sphere over the floor y = -2 under a light from (1, 1, 0): the
// shadow is the ellipse centred at (-2, -2, 0) with half axes sqrt 2 along x
// and 1 along z. Floor: ambient 0.2, diffuse 0.6, so lit is 0.2 + 0.6 cos 45.
TEST(RaytraceGeometry, ShadowEdgeIsWhereTheLightPutsIt)
{
    Scene scene;
    addQuadric(scene, Affine(), SPHERE, 0, 0, 0, plain(0, 0));
    const Material floor = plain(0.2, 0.6);
    addTriangle(scene, Vec3(-10, -2, -10), Vec3(-10, -2, 10), Vec3(10, -2, 10), floor);
    addTriangle(scene, Vec3(-10, -2, -10), Vec3(10, -2, 10), Vec3(10, -2, -10), floor);
    addLight(scene, Vec3(1, 1, 0));
    const Bvh bvh(scene);
    const double lit = 0.2 + 0.6 * std::sqrt(0.5), dark = 0.2;
    const double edgeX = -2 - std::sqrt(2.0);
    const struct { double x, z, brightness; } kPoints[] = {
        {edgeX + 0.02, 0, dark}, {edgeX - 0.02, 0, lit}, {-2, 0.98, dark}, {-2, 1.02, lit},
        {-2, -0.98, dark}, {-2, -1.02, lit}, {-3, 0.7, dark}, {-3, 0.72, lit},   // z = sqrt(1 - 1/2) = 0.7071 at x = -3
        {3, 0, lit},
    };
    for (const auto& p : kPoints)
        EXPECT_NEAR(shadeRay(scene, bvh, Ray{Vec3(p.x, 10, p.z), Vec3(0, -1, 0)}).x, p.brightness, 1e-9)
            << p.x << ", " << p.z;
}

// The hierarchy finds the nearest of many overlapping shapes, as testing
// every shape does, and "anything in the way" whenever there is a hit.
TEST(RaytraceGeometry, HierarchyAgreesWithTestingEveryShape)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(-1, 1);
    Scene scene;
    for (int i = 0; i < 600; ++i) {
        const double rows[3][4] = {{0.3 * u(random), 0.3 * u(random), 0.3 * u(random), 5 * u(random)},
                                   {0.3 * u(random), 0.3 * u(random), 0.3 * u(random), 5 * u(random)},
                                   {0.3 * u(random), 0.3 * u(random), 0.3 * u(random), 5 * u(random)}};
        if (i % 3 == 0)
            addQuadric(scene, matrixOf(rows), SPHERE, 0, 0, 0, plain(0, 1));
        else if (i % 3 == 1)
            addQuadric(scene, matrixOf(rows), CONE, 2 * u(random), u(random), u(random), plain(0, 1));
        else {
            const Vec3 c(5 * u(random), 5 * u(random), 5 * u(random));
            addTriangle(scene, c, c + Vec3(u(random), u(random), u(random)), c + Vec3(u(random), u(random), u(random)),
                        plain(0, 1));
        }
    }
    const Bvh bvh(scene);
    int hits = 0;
    for (int i = 0; i < 3000; ++i) {
        const Vec3 from(8 * u(random), 8 * u(random), 8 * u(random)), to(4 * u(random), 4 * u(random), 4 * u(random));
        const Ray ray{from, to - from};
        double nearest = 1e30;
        for (const Quadric& q : scene.quadrics) {
            double t;
            int part;
            if (intersectQuadric(q, ray, 0, nearest, t, part))
                nearest = t;
        }
        for (const Triangle& tri : scene.triangles) {
            double t, b1, b2;
            if (intersectTriangle(tri, ray, 0, nearest, t, b1, b2))
                nearest = t;
        }
        Hit hit;
        const bool found = bvh.intersect(ray, 0, 1e30, hit);
        ASSERT_EQ(found, nearest < 1e30) << "ray " << i;
        EXPECT_EQ(bvh.occluded(ray, 0, 1e30), found) << "ray " << i;
        if (found) {
            EXPECT_DOUBLE_EQ(hit.t, nearest) << "ray " << i;
            ++hits;
        }
    }
    EXPECT_GT(hits, 1000);
}

// GL_LINEAR with GL_REPEAT on a 2 x 2 texture: texel centres at 1/4 and
// 3/4 give the texel itself, s = 1/2 the mean of a row, and s = 0 (the
// texture's edge) the mean of the last and first columns.
TEST(RaytraceTexture, SamplesBilinearlyAndRepeats)
{
    Texture texture;
    texture.width = texture.height = 2;
    texture.rgb = {0, 0, 0, 255, 0, 0,        // row 0 (t = 1/4): black, red
                   0, 255, 0, 0, 0, 255};     // row 1 (t = 3/4): green, blue
    const struct { double s, t, r, g, b; } kCases[] = {
        {0.25, 0.25, 0, 0, 0}, {0.75, 0.25, 1, 0, 0}, {0.25, 0.75, 0, 1, 0}, {0.75, 0.75, 0, 0, 1},
        {0.5, 0.25, 0.5, 0, 0}, {0.0, 0.25, 0.5, 0, 0}, {1.0, 0.25, 0.5, 0, 0}, {1.25, -0.75, 0, 0, 0},
        {0.5, 0.5, 0.25, 0.25, 0.25},
    };
    for (const auto& c : kCases) {
        const Vec3 texel = sampleLinearRepeat(texture, c.s, c.t);
        EXPECT_NEAR(texel.x, c.r, 1e-12) << c.s << ", " << c.t;
        EXPECT_NEAR(texel.y, c.g, 1e-12) << c.s << ", " << c.t;
        EXPECT_NEAR(texel.z, c.b, 1e-12) << c.s << ", " << c.t;
    }
}

// Stratified samples sit at fixed places, so thread count and timing
// change no byte; and more samples do change edge pixels.
TEST(RaytraceRenderer, SameBytesWithOneAndTwoThreads)
{
    Scene scene;
    addQuadric(scene, Affine(), SPHERE, 0, 0, 0, plain(0.1, 0.8));
    addQuadric(scene, Affine(), CONE, 1.5, 0.5, 0.2, plain(0.2, 0.5));
    addLight(scene, Vec3(1, 2, 1));
    scene.camera.position = Vec3(0, 0.5, 6);
    const Bvh bvh(scene);
    RenderSettings settings;
    settings.width = 97;                 // tiles cut at the right and bottom edges
    settings.height = 61;
    settings.samples = 3;
    const PinholeCamera camera(scene.camera, settings.width, settings.height);
    settings.threads = 1;
    const auto one = renderImage(scene, bvh, camera, settings);
    settings.threads = 2;
    const auto two = renderImage(scene, bvh, camera, settings);
    settings.threads = 5;
    const auto five = renderImage(scene, bvh, camera, settings);
    EXPECT_TRUE(one == two);
    EXPECT_TRUE(one == five);
    settings.samples = 1;
    EXPECT_FALSE(renderImage(scene, bvh, camera, settings) == one);
}

}  // namespace
