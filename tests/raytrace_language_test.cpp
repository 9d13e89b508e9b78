// The whole scene language as the reader builds it: each construct and
// field read from text and checked against values worked out here (where a
// transform puts a point, what a default is, which material a shape ends
// up with), in both lineages' spellings; warnings for unknown fields with
// their place; several files merged into one scene.
#include "io/Bmp.h"
#include "rayscene/SceneReader.h"

#include "tests/support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

const double kPi = 3.14159265358979323846;

Scene readOk(const std::string& text, std::vector<std::string>* warnings = nullptr)
{
    Scene scene;
    std::string error;
    EXPECT_TRUE(readSceneText(text.data(), text.size(), "s.ray", scene, &error, warnings)) << error;
    return scene;
}

void expectNear(Vec3 a, Vec3 b, double tolerance = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

const Material& materialOf(const Scene& scene, std::size_t quadric)
{
    return scene.materials[scene.quadrics[quadric].material];
}

// Both headers and versions; comments of both kinds, number spellings of
// both lineages, stray semicolons and missing ones.
TEST(SceneLanguage, ReadsBothHeadersCommentsNumbersAndLooseSeparators)
{
    for (const char* header : {"SBT-raytracer 1.0", "SBT-raytracer 1.1", "Qel-raytracer 1.0", "Qel-raytracer 1.1"}) {
        const Scene scene = readOk(std::string(header) + R"(
            // a line comment
            /* a block comment
               over lines */ ;;
            point_light { position = (.5, -.3, 7.4119e-08) color = (1E+3, 1e-3, -3.21911e-07)  // no ';' between
                          constant_attenuation_coeff = 0.25; }
        )");
        ASSERT_EQ(scene.pointLights.size(), 1u) << header;
        expectNear(scene.pointLights[0].position, Vec3(0.5, -0.3, 7.4119e-08), 0);
        expectNear(scene.pointLights[0].color, Vec3(1000, 0.001, -3.21911e-07), 0);
        EXPECT_EQ(scene.modelerDialect, header[0] == 'Q');
    }
}

// Camera defaults: eye at the origin looking down -z, up +y, an image plane
// of height 1 at distance 1.
TEST(SceneLanguage, CameraDefaultsAndFields)
{
    const Scene none = readOk("SBT-raytracer 1.0\n");
    EXPECT_NEAR(std::tan(none.camera.fovDeg * kPi / 360), 0.5, 1e-12);
    expectNear(none.camera.direction, Vec3(0, 0, -1));
    expectNear(none.camera.up, Vec3(0, 1, 0));
    EXPECT_EQ(none.camera.aspectRatio, 0);

    const Scene full = readOk("SBT-raytracer 1.0 camera { position=(1,2,3); viewdir=(0,-1,0); updir=(0,0,1);"
                              " aspectratio=1.5; fov=40; }");
    expectNear(full.camera.position, Vec3(1, 2, 3));
    expectNear(full.camera.direction, Vec3(0, -1, 0));
    expectNear(full.camera.up, Vec3(0, 0, 1));
    EXPECT_EQ(full.camera.aspectRatio, 1.5);
    EXPECT_EQ(full.camera.fovDeg, 40);

    const Scene modeler = readOk("Qel-raytracer 1.0 camera { fov=30; position=(0,0,5); direction=(0,1,-1); }");
    expectNear(modeler.camera.direction, Vec3(0, 1, -1));

    const Scene lookAt = readOk("SBT-raytracer 1.0 camera { position=(1,1,1); look_at=(1,4,5); }");
    expectNear(lookAt.camera.direction, Vec3(0, 3, 4));
}

// A quaternion (x, y, z, w) turns the default camera: a quarter turn about
// +y, (0, sin 45, 0, cos 45), makes it look down -x; both spellings.
TEST(SceneLanguage, QuaternionTurnsTheDefaultCamera)
{
    const double s = std::sqrt(0.5);
    for (const char* word : {"quaternion", "quaternian"}) {
        const Scene scene = readOk(std::string("SBT-raytracer 1.0 camera { ") + word + " = (0, "
                                   + std::to_string(s) + ", 0, " + std::to_string(s) + "); }");
        expectNear(scene.camera.direction, Vec3(-1, 0, 0), 1e-6);
        expectNear(scene.camera.up, Vec3(0, 1, 0), 1e-6);
    }
    // Half a turn about +x: looking down +z, up -y.
    const Scene flipped = readOk("SBT-raytracer 1.0 camera { quaternion = (1, 0, 0, 0); }");
    expectNear(flipped.camera.direction, Vec3(0, 0, 1));
    expectNear(flipped.camera.up, Vec3(0, -1, 0));
}

TEST(SceneLanguage, LightsAndTheirDefaults)
{
    const Scene scene = readOk(R"(SBT-raytracer 1.0
        ambient_light { color = (0.1, 0.2, 0.3); }
        ambient_light { colour = (0.1, 0.1, 0.1); }
        directional_light { direction = (0, -2, 0); colour = (1, 0.5, 0); }
        point_light { position = (1, 2, 3); color = (1, 1, 1); }
        point_light { position = (0, 0, 0); color = (1, 1, 1); constant_attenuation_coeff = 0.25;
                      linear_attenuation_coeff = 0.003372407; quadratic_attenuation_coeff = 0.000045492; }
    )");
    expectNear(scene.ambientLight, Vec3(0.2, 0.3, 0.4));
    ASSERT_EQ(scene.lights.size(), 1u);
    expectNear(scene.lights[0].towardLight, Vec3(0, 1, 0));   // the light travels along -y
    expectNear(scene.lights[0].color, Vec3(1, 0.5, 0));
    ASSERT_EQ(scene.pointLights.size(), 2u);
    EXPECT_EQ(scene.pointLights[0].constant, 0);
    EXPECT_EQ(scene.pointLights[0].linear, 0);
    EXPECT_EQ(scene.pointLights[0].quadratic, 1);
    EXPECT_EQ(scene.pointLights[1].constant, 0.25);
    EXPECT_EQ(scene.pointLights[1].linear, 0.003372407);
    EXPECT_EQ(scene.pointLights[1].quadratic, 0.000045492);
}

// Without an ambient light: none in public scenes, white in the modeler's.
TEST(SceneLanguage, AmbientLightByDialect)
{
    expectNear(readOk("SBT-raytracer 1.0\n").ambientLight, Vec3(0, 0, 0));
    expectNear(readOk("Qel-raytracer 1.0\n").ambientLight, Vec3(1, 1, 1));
    expectNear(readOk("Qel-raytracer 1.0 ambient_light { color = (0.5, 0.5, 0.5); }").ambientLight,
               Vec3(0.5, 0.5, 0.5));
}

// Each primitive's kind and sizes; the innermost transform applies first.
TEST(SceneLanguage, PrimitivesAndTheirFields)
{
    const Scene scene = readOk(R"(SBT-raytracer 1.0
        sphere { name = ball; }
        box { }
        square { }
        cylinder { capped = false; }
        cylinder { }
        cone { height = 2; bottom_radius = 0.5; top_radius = 0.25; capped = false; }
        cone { }
    )");
    ASSERT_EQ(scene.quadrics.size(), 7u);
    EXPECT_EQ(scene.quadrics[0].kind, SPHERE);
    EXPECT_EQ(scene.quadrics[1].kind, BOX);
    EXPECT_EQ(scene.quadrics[2].kind, SQUARE);
    const struct { double height, r0, r1; bool capped; } kCones[] = {
        {1, 1, 1, false}, {1, 1, 1, true}, {2, 0.5, 0.25, false}, {1, 1, 0, true}};
    for (int i = 0; i < 4; ++i) {
        const Quadric& q = scene.quadrics[std::size_t(3 + i)];
        EXPECT_EQ(q.kind, CONE);
        EXPECT_EQ(q.height, kCones[i].height) << i;
        EXPECT_EQ(q.r0, kCones[i].r0) << i;
        EXPECT_EQ(q.r1, kCones[i].r1) << i;
        EXPECT_EQ(q.capped, kCones[i].capped) << i;
    }
}

// Where each transform form sends the object-space point (1, 0, 0).
TEST(SceneLanguage, TransformsNestInnermostFirst)
{
    const struct { const char* text; Vec3 image; } kCases[] = {
        {"translate(1, 2, 3, sphere {})", {2, 2, 3}},
        {"scale(2, sphere {})", {2, 0, 0}},
        {"scale(2, 3, 4, sphere {});", {2, 0, 0}},
        {"rotate(0, 0, 1, 1.5707963267948966, sphere {})", {0, 1, 0}},       // a quarter turn, right-handed
        {"rotate(0, 0, 5, 3.141592653589793, sphere {})", {-1, 0, 0}},       // the axis need not be unit
        {"transform((0,-1,0,5), (1,0,0,6), (0,0,1,7), (0,0,0,1), sphere {})", {5, 7, 7}},
        {"translate(1, 0, 0, scale(2, sphere {}))", {3, 0, 0}},             // scaled first, then moved
        {"scale(2, translate(1, 0, 0, sphere {}))", {4, 0, 0}},             // moved first, then scaled
        {"translate(0, 0, 1, { box {} translate(5, 0, 0, sphere {}); })", {6, 0, 1}},   // the group's second
    };
    for (const auto& c : kCases) {
        const Scene scene = readOk(std::string("SBT-raytracer 1.0\n") + c.text);
        ASSERT_FALSE(scene.quadrics.empty()) << c.text;
        expectNear(scene.quadrics.back().toWorld.point(Vec3(1, 0, 0)), c.image, 1e-12);
    }
}

// 100,000 transforms and 100,000 brace groups nested: read, one sphere
// moved by all of them.
TEST(SceneLanguage, NestsAHundredThousandDeep)
{
    const int depth = 100000;
    std::string text = "SBT-raytracer 1.0\n";
    for (int i = 0; i < depth; ++i)
        text += "translate(0.001,0,0,{";
    text += "sphere{}";
    for (int i = 0; i < depth; ++i)
        text += "})";
    const Scene scene = readOk(text);
    ASSERT_EQ(scene.quadrics.size(), 1u);
    EXPECT_NEAR(scene.quadrics[0].toWorld.m[0][3], 100, 1e-6);
}

// Materials: defaults; a top-level default that later objects start from
// and that starts from the previous default; named materials by word or
// string, starting from the default at their definition.
TEST(SceneLanguage, MaterialsDefaultsNamesAndInheritance)
{
    const Scene scene = readOk(R"(SBT-raytracer 1.0
        sphere { }
        material = { diffuse = (0.5, 0.5, 0.5); shininess = 25.6; };
        sphere { material = { specular = (1, 1, 1); }; }
        material = { index = 1.5; };
        material { name = glass; transmissive = (0.9, 0.9, 0.9); }
        material { name = "red"; diffuse = (1, 0, 0); }
        sphere { material = glass; }
        sphere { material = "red"; }
        sphere { material = { emissive = (0.1, 0.2, 0.3); ambient = (0.4, 0.4, 0.4); reflective = (0.7, 0.7, 0.7); } }
    )");
    ASSERT_EQ(scene.quadrics.size(), 5u);
    const Material& plain = materialOf(scene, 0);
    expectNear(plain.diffuse, Vec3(0, 0, 0));
    EXPECT_EQ(plain.shininess, 0);
    EXPECT_EQ(plain.index, 1);
    const Material& shiny = materialOf(scene, 1);
    expectNear(shiny.diffuse, Vec3(0.5, 0.5, 0.5));
    expectNear(shiny.specular, Vec3(1, 1, 1));
    EXPECT_EQ(shiny.shininess, 25.6);
    const Material& glass = materialOf(scene, 2);
    expectNear(glass.transmissive, Vec3(0.9, 0.9, 0.9));
    expectNear(glass.diffuse, Vec3(0.5, 0.5, 0.5));   // the default when it was named
    EXPECT_EQ(glass.index, 1.5);
    EXPECT_EQ(glass.shininess, 25.6);
    expectNear(materialOf(scene, 3).diffuse, Vec3(1, 0, 0));
    const Material& last = materialOf(scene, 4);
    expectNear(last.emissive, Vec3(0.1, 0.2, 0.3));
    expectNear(last.ambient, Vec3(0.4, 0.4, 0.4));
    expectNear(last.reflective, Vec3(0.7, 0.7, 0.7));
    EXPECT_EQ(last.index, 1.5);
}

// Meshes: both names, polygons split as fans, per-point normals (placed by
// the inverse transpose) and materials (starting from the mesh's own,
// whichever comes first), normals generated in both spellings.
TEST(SceneLanguage, MeshesFansNormalsAndMaterials)
{
    const Scene scene = readOk(R"(SBT-raytracer 1.0
        scale(2, 1, 1, polymesh {
            materials = ({ diffuse = (1, 0, 0); }, { }, { }, { emissive = (0, 0, 1); });
            points = ((0,0,0), (1,0,0), (1,1,0), (0,1,0));
            normals = ((1,0,1), (0,0,1), (0,0,1), (0,0,1));
            faces = ((0, 1, 2, 3));
            material = { diffuse = (0, 1, 0); };
        })
        trimesh { points = ((0,0,0), (1,0,0), (0,1,0)); faces = ((0,1,2)); gennormals; }
        trimesh { points = ((0,0,0), (1,0,0), (0,1,0)); faces = ((0,1,2)); gennormals = true; }
    )");
    ASSERT_EQ(scene.triangles.size(), 4u);
    EXPECT_DOUBLE_EQ(scene.triangles[1].p0.x, 0);                 // the fan (0,1,2), (0,2,3)
    EXPECT_DOUBLE_EQ((scene.triangles[1].p0 + scene.triangles[1].e2).y, 1);
    const TriangleSet& set = scene.triangles;
    const TriangleLook& look = set.look(0);
    ASSERT_GE(look.normalBase, 0);
    // (1, 0, 1) under x scaled by 2: the inverse transpose gives (0.5, 0, 1).
    expectNear(set.pointNormal(look, set.corner(0, 0)), normalize(Vec3(0.5, 0, 1)));
    ASSERT_GE(look.materialBase, 0);
    const Material& first = scene.materials[set.pointMaterial(look, set.corner(0, 0))];
    const Material& second = scene.materials[set.pointMaterial(look, set.corner(0, 1))];
    const Material& fourth = scene.materials[set.pointMaterial(look, set.corner(1, 2))];
    expectNear(first.diffuse, Vec3(1, 0, 0));
    expectNear(second.diffuse, Vec3(0, 1, 0));                    // the mesh's own material, written later
    expectNear(fourth.emissive, Vec3(0, 0, 1));
    for (std::size_t i : {2, 3}) {
        const TriangleLook& generated = set.look(i);
        ASSERT_GE(generated.normalBase, 0) << i;
        expectNear(set.pointNormal(generated, set.corner(i, 0)), Vec3(0, 0, 1));
    }
}

// A colour from a picture: map("file") and map(file) name pictures beside
// the scene file; equal names share nothing but work alike.
TEST(SceneLanguage, MapsNamePicturesBesideTheSceneFile)
{
    TempDir dir;
    const unsigned char rgb[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    std::string error;
    ASSERT_TRUE(writeBmp(dir.path("tex.bmp").c_str(), 2, 2, rgb, &error)) << error;
    const std::string text = "SBT-raytracer 1.0 square { material = { diffuse = map(\"tex.bmp\"); "
                             "emissive = map( tex.bmp ); ambient = (1, 1, 1); } }";
    writeFile(dir.path("s.ray"), text);
    Scene scene;
    ASSERT_TRUE(readSceneFile(dir.path("s.ray"), scene, &error)) << error;
    ASSERT_EQ(scene.quadrics.size(), 1u);
    const Material& m = materialOf(scene, 0);
    ASSERT_GE(m.maps[DIFFUSE], 0);
    ASSERT_GE(m.maps[EMISSIVE], 0);
    EXPECT_EQ(m.maps[AMBIENT], -1);
    const Texture& t = scene.textures[std::size_t(m.maps[DIFFUSE])];
    EXPECT_EQ(t.width, 2);
    EXPECT_EQ(t.rgb[0], 255);   // bottom-left texel, red
}

// Unknown fields give one warning each with their place and are skipped,
// whatever their value looks like.
TEST(SceneLanguage, WarnsOnceForEachUnknownField)
{
    std::vector<std::string> warnings;
    const Scene scene = readOk("SBT-raytracer 1.0\n"
                               "camera { focaldistance = 3; position = (0,0,1); }\n"
                               "sphere { material = { glow = ((1,2),{a=b}); diffuse = (1,1,1); }; spin = map(x.bmp); }\n",
                               &warnings);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "s.ray:2:10: unknown field 'focaldistance' ignored");
    EXPECT_EQ(warnings[1], "s.ray:3:23: unknown field 'glow' ignored");
    EXPECT_EQ(warnings[2], "s.ray:3:67: unknown field 'spin' ignored");
    expectNear(scene.camera.position, Vec3(0, 0, 1));
    expectNear(materialOf(scene, 0).diffuse, Vec3(1, 1, 1));
}

// Several files, one scene: the objects and lights of all, the camera of
// the first that has one, the ambient lights added up; white ambient only
// when none has one and the first is the modeler's.
TEST(SceneLanguage, MergesSeveralFiles)
{
    TempDir dir;
    writeFile(dir.path("stage.ray"), "SBT-raytracer 1.0 ambient_light { color = (0.1,0.1,0.1); } box {} "
                                     "point_light { position = (0,5,0); color = (1,1,1); }");
    writeFile(dir.path("creature.ray"), "Qel-raytracer 1.0 camera { fov=30; position=(0,0,9); direction=(0,0,-1); }"
                                        "directional_light { direction=(0,-1,0); color=(1,1,1); }"
                                        "ambient_light { color = (0.2,0.2,0.2); } sphere {}");
    writeFile(dir.path("other.ray"), "SBT-raytracer 1.0 camera { position=(1,1,1); } cone {}");
    Scene scene;
    std::string error;
    ASSERT_TRUE(readSceneFiles({dir.path("stage.ray"), dir.path("creature.ray"), dir.path("other.ray")},
                               ReadOptions(), scene, &error, nullptr)) << error;
    EXPECT_EQ(scene.quadrics.size(), 3u);
    EXPECT_EQ(scene.lights.size(), 1u);
    EXPECT_EQ(scene.pointLights.size(), 1u);
    expectNear(scene.camera.position, Vec3(0, 0, 9));
    expectNear(scene.ambientLight, Vec3(0.3, 0.3, 0.3));
    EXPECT_FALSE(scene.modelerDialect);

    writeFile(dir.path("bare.ray"), "Qel-raytracer 1.0 sphere {}");
    ASSERT_TRUE(readSceneFiles({dir.path("bare.ray"), dir.path("other.ray")}, ReadOptions(), scene, &error, nullptr));
    expectNear(scene.ambientLight, Vec3(1, 1, 1));
    ASSERT_TRUE(readSceneFiles({dir.path("other.ray"), dir.path("bare.ray")}, ReadOptions(), scene, &error, nullptr));
    expectNear(scene.ambientLight, Vec3(0, 0, 0));
}

}  // namespace

namespace {

// A scene with every numeric field of the language; each '$' stands for a number.
const char kEveryNumber[] = R"(SBT-raytracer 1.0
camera { position = ($, $, $); viewdir = ($, $, $); updir = ($, $, $); look_at = ($, $, $);
         aspectratio = $; fov = $; quaternion = ($, $, $, $); }
ambient_light { color = ($, $, $); }
directional_light { direction = ($, $, $); color = ($, $, $); }
point_light { position = ($, $, $); color = ($, $, $); constant_attenuation_coeff = $;
              linear_attenuation_coeff = $; quadratic_attenuation_coeff = $; }
material = { emissive = ($, $, $); ambient = ($, $, $); diffuse = ($, $, $); specular = ($, $, $);
             reflective = ($, $, $); transmissive = ($, $, $); shininess = $; index = $; };
translate($, $, $, scale($, scale($, $, $, rotate($, $, $, $,
  transform(($, $, $, $), ($, $, $, $), ($, $, $, $), (0, 0, 0, 1),
    { cone { height = $; bottom_radius = $; top_radius = $; }
      trimesh { points = (($, $, $), ($, $, $), ($, $, $)); faces = (($, $, $));
                normals = (($, $, $), ($, $, $), ($, $, $)); } })))))
)";

// The scene with every '$' a valid number (1, or 0 for the corners of the
// face), except the one numbered `bad`, which becomes `value`.
std::string everyNumber(int bad, const std::string& value, int& line, int& column)
{
    std::string text;
    int n = 0, l = 1, c = 1;
    for (const char* p = kEveryNumber; *p != '\0'; ++p) {
        if (*p == '$') {
            const bool face = std::string(kEveryNumber, std::size_t(p - kEveryNumber)).rfind("faces") != std::string::npos
                              && std::string(kEveryNumber, std::size_t(p - kEveryNumber)).rfind("normals") == std::string::npos;
            const std::string v = n == bad ? value : face ? std::to_string(n % 3) : "1";
            if (n == bad) {
                line = l;
                column = c;
            }
            text += v;
            c += int(v.size());
            ++n;
        } else {
            text += *p;
            c = *p == '\n' ? 1 : c + 1;
            l += *p == '\n';
        }
    }
    return text;
}

int numberCount()
{
    int n = 0;
    for (const char* p = kEveryNumber; *p != '\0'; ++p)
        n += *p == '$';
    return n;
}

// Every numeric field with NaN or an infinity: one message at its place.
TEST(SceneLanguageBadNumbers, NonFiniteInEveryNumericField)
{
    int line = 0, column = 0;
    const std::string fine = everyNumber(-1, "", line, column);
    Scene scene;
    std::string error;
    ASSERT_TRUE(readSceneText(fine.data(), fine.size(), "s.ray", scene, &error)) << error;
    ASSERT_GT(numberCount(), 90);
    for (int k = 0; k < numberCount(); ++k)
        for (const char* value : {"nan", "inf", "-inf", "1e400", "NaN"}) {
            const std::string text = everyNumber(k, value, line, column);
            EXPECT_FALSE(readSceneText(text.data(), text.size(), "s.ray", scene, &error)) << k << " " << value;
            EXPECT_EQ(error, "s.ray:" + std::to_string(line) + ":" + std::to_string(column)
                                 + ": expected a finite number, found '" + value + "'") << "number " << k;
            EXPECT_TRUE(scene.quadrics.empty() && scene.triangles.empty());
        }
}

// Cut anywhere, the whole-language scene is read or refused with one line
// "s.ray:LINE:COLUMN: expected X, found Y".
TEST(SceneLanguageBadNumbers, EveryCutIsReadOrRefusedInOneLine)
{
    int line = 0, column = 0;
    const std::string full = everyNumber(-1, "", line, column);
    int refused = 0;
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        Scene scene;
        std::string error;
        if (readSceneText(full.data(), cut, "s.ray", scene, &error))
            continue;
        ++refused;
        EXPECT_EQ(error.rfind("s.ray:", 0), 0u) << cut;
        EXPECT_NE(error.find(": expected "), std::string::npos) << cut << ": " << error;
        EXPECT_NE(error.find(", found "), std::string::npos) << cut << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << cut;
    }
    EXPECT_GT(refused, int(full.size()) * 9 / 10);
}

}  // namespace
