// The ray tracer's scene reader: the language's forms (numbers in any C
// spelling, free layout), the shapes it builds, and refusals: each broken
// file gives exactly one "FILE:LINE:COLUMN: expected X, found Y" message and
// an empty scene, wherever the file is cut short.
#include "rayscene/SceneReader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <cstring>
#include <locale.h>
#include <memory>
#include <string>

// newlocale as the C library has it, or failing as it does without memory
// while `failNewlocale` is set (this definition takes the place of the C
// library's for the reader linked into this program).
static bool failNewlocale = false;

extern "C" locale_t newlocale(int mask, const char* name, locale_t base)
{
    if (failNewlocale) {
        errno = ENOMEM;
        return locale_t(0);
    }
    using Real = locale_t (*)(int, const char*, locale_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "newlocale"));
    return real(mask, name, base);
}

namespace {

const char kHeader[] =
    "Qel-raytracer 1.0\n"
    "camera { fov=30; position=(0,0.8,5); direction=(0,-0.8,-5); }\n";

const char kSphere[] =
    "transform((1,0,0,0),(0,1,0,0),(0,0,1,0),(0,0,0,1),"
    "scale(0.5,0.5,0.5,sphere { material={ diffuse=(1,0,0); ambient=(0.1,0.2,0.3); } }))\n";

bool read(const std::string& text, Scene& scene, std::string& error)
{
    return readSceneText(text.data(), text.size(), "s.ray", scene, &error);
}

TEST(SceneReader, ReadsEveryKindOfRecordWithFreeLayout)
{
    // Line breaks and blanks between every token, and none where the exporter puts them.
    const std::string text =
        "Qel-raytracer\n1.0 directional_light{direction=(-1,-2,-1);color=(0.7,0.7,0.7);}\n"
        "camera {\n fov = 45 ;\tposition = ( 1 , 2 , 3 ) ; direction=(0,0,-1);}\n"
        "transform(\n (2,0,0,1),\n (0,3,0,2),\n  (0,0,4,3),\n (0,0,0,1),\n"
        "scale(1,1,1,sphere {\nmaterial={\n diffuse=(0.5,0.5,0.5);\n ambient=(0,0,0);\n}\n}))\n"
        "transform((1,0,0,0),(0,1,0,0),(0,0,1,0),(0,0,0,1),cone { height=2; bottom_radius=1; top_radius=0;"
        " material={diffuse=(0,1,0);ambient=(0,0,0);} })"
        "transform((1,0,0,10),(0,1,0,0),(0,0,1,0),(0,0,0,1),polymesh { points=((0,0,0),(1,0,0),(1,1,0),(0,1,0));"
        " faces=((0,1,2),(0,2,3)); material={diffuse=(0,0,1);ambient=(0,0,0);} })";
    Scene scene;
    std::string error;
    ASSERT_TRUE(read(text, scene, error)) << error;
    EXPECT_DOUBLE_EQ(scene.camera.fovDeg, 45);
    EXPECT_DOUBLE_EQ(scene.camera.position.z, 3);
    ASSERT_EQ(scene.lights.size(), 1u);
    EXPECT_NEAR(scene.lights[0].towardLight.y, 2 / std::sqrt(6.0), 1e-12);   // towards the light
    ASSERT_EQ(scene.quadrics.size(), 2u);
    EXPECT_EQ(scene.quadrics[0].kind, SPHERE);
    EXPECT_DOUBLE_EQ(scene.quadrics[0].toWorld.m[1][1], 3);
    EXPECT_DOUBLE_EQ(scene.quadrics[0].toWorld.m[2][3], 3);
    EXPECT_EQ(scene.quadrics[1].kind, CONE);
    EXPECT_DOUBLE_EQ(scene.quadrics[1].height, 2);
    ASSERT_EQ(scene.triangles.size(), 2u);
    EXPECT_DOUBLE_EQ(scene.triangles[1].p0.x, 10);              // points placed by the matrix
    EXPECT_DOUBLE_EQ(scene.triangles[1].e2.y, 1);
}

// Each spelling in a table, read with the C locale object, or without it
// when newlocale fails (each test runs in a process of its own: the reader
// asks for the locale once, at its first number).
void readEverySpelling()
{
    const struct { const char* text; double value; } kCases[] = {
        {"0.25", 0.25}, {"+0.25", 0.25}, {".25", 0.25}, {"25.", 25}, {"2.5e-1", 0.25},
        {"2.5E+1", 25}, {"-0", 0}, {"0x1.8p1", 3}, {"1e-300", 1e-300}, {"007", 7},
    };
    for (const auto& c : kCases) {
        Scene scene;
        std::string error;
        const std::string text = std::string("Qel-raytracer 1.0 camera { fov=30; position=(") + c.text
                                 + ",0,0); direction=(0,0,-1); }";
        ASSERT_TRUE(read(text, scene, error)) << c.text << ": " << error;
        EXPECT_DOUBLE_EQ(scene.camera.position.x, c.value) << c.text;
    }
    Scene scene;
    std::string error;
    EXPECT_FALSE(read("Qel-raytracer 1.0 camera { fov=30; position=(1e999,0,0); direction=(0,0,-1); }", scene, error));
}

TEST(SceneReader, TakesNumbersInAnyCSpelling)
{
    readEverySpelling();
}

TEST(SceneReader, TakesNumbersInAnyCSpellingWithoutTheCLocaleObject)
{
    failNewlocale = true;
    readEverySpelling();
    failNewlocale = false;
}

// Directions whose length overflows or underflows a double still give
// unit vectors (found by fuzzing: 1e300 made the light's direction zero).
TEST(SceneReader, DirectionsOfAnySizeBecomeUnitVectors)
{
    const std::string text = "Qel-raytracer 1.0 camera { fov=30; position=(0,0,0); direction=(1e-300,0,0); }"
                             "directional_light { direction=(1e300,1e300,1e300); color=(1,1,1); }";
    Scene scene;
    std::string error;
    ASSERT_TRUE(read(text, scene, error)) << error;
    ASSERT_EQ(scene.lights.size(), 1u);
    EXPECT_NEAR(scene.lights[0].towardLight.x, -1 / std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(length(unitVector(scene.camera.direction)), 1, 1e-12);
}

struct BadCase {
    const char* name;
    std::string text;
    const char* message;   // what follows "s.ray:"
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class SceneReaderBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(SceneReaderBadInput, GivesOneMessageAndNoScene)
{
    Scene scene;
    std::string error;
    EXPECT_FALSE(read(GetParam().text, scene, error));
    EXPECT_EQ(error, std::string("s.ray:") + GetParam().message);
    EXPECT_TRUE(scene.quadrics.empty() && scene.triangles.empty() && scene.lights.empty());
}

const std::string kFace = "transform((1,0,0,0),(0,1,0,0),(0,0,1,0),(0,0,0,1),polymesh { points=((0,0,0),(1,0,0),(0,1,0)); faces=(";
const std::string kFaceEnd = "); material={diffuse=(1,1,1);ambient=(0,0,0);} })\n";

INSTANTIATE_TEST_SUITE_P(Table, SceneReaderBadInput, ::testing::Values(
    BadCase{"Empty", "", "1:1: expected 'SBT-raytracer' or 'Qel-raytracer', found end of file"},
    BadCase{"OtherVersion", "Qel-raytracer 2.0\n", "1:15: expected version 1.0 or 1.1, found '2.0'"},
    BadCase{"NoVersion", "Qel-raytracer\n", "2:1: expected version 1.0 or 1.1, found end of file"},
    BadCase{"TwoCameras", std::string(kHeader) + "camera { fov=30; position=(0,0,0); direction=(0,0,-1); }",
            "3:1: expected one camera in a file, found 'camera'"},
    BadCase{"UnknownKeyword", std::string(kHeader) + "spot_light { }",
            "3:1: expected a camera, a light, a material or a shape, found 'spot_light'"},
    BadCase{"UnknownShape", std::string(kHeader) + "transform((1,0,0,0),(0,1,0,0),(0,0,1,0),(0,0,0,1),torus {",
            "3:51: expected a shape, found 'torus'"},
    BadCase{"TwoNumbersForThree", std::string(kHeader) + "directional_light { direction=(1,2); color=(1,1,1); }",
            "3:35: expected ',', found ')'"},
    BadCase{"FourNumbersForThree", std::string(kHeader) + "directional_light { direction=(1,2,3,4); color=(1,1,1); }",
            "3:37: expected ')', found ','"},
    BadCase{"ThreeNumbersInAMatrixRow", std::string(kHeader) + "transform((1,0,0),",
            "3:17: expected ',', found ')'"},
    BadCase{"ProjectiveMatrix", std::string(kHeader) + "transform((1,0,0,0),(0,1,0,0),(0,0,1,0),(0,0,0.5,1),",
            "3:41: expected the last matrix row (0,0,0,1), found '('"},
    BadCase{"NaN", std::string(kHeader) + "directional_light { direction=(nan,1,1); color=(1,1,1); }",
            "3:32: expected a finite number, found 'nan'"},
    BadCase{"Infinity", std::string(kHeader) + "directional_light { direction=(1e999,1,1); color=(1,1,1); }",
            "3:32: expected a finite number, found '1e999'"},
    BadCase{"NotANumber", std::string(kHeader) + "directional_light { direction=(1.2.3,1,1); color=(1,1,1); }",
            "3:32: expected a number, found '1.2.3'"},
    BadCase{"ZeroCameraDirection", "Qel-raytracer 1.0\ncamera { fov=30; position=(0,0,5); direction=(0,0,0); }",
            "2:46: expected a direction of non-zero length, found '('"},
    BadCase{"ZeroLightDirection", std::string(kHeader) + "directional_light { direction=(0,0,0); color=(1,1,1); }",
            "3:31: expected a direction of non-zero length, found '('"},
    BadCase{"FieldOfView180", "Qel-raytracer 1.0\ncamera { fov=180; position=(0,0,5); direction=(0,0,-1); }",
            "2:14: expected a field of view between 0 and 180 degrees, found '180'"},
    BadCase{"HugeFaceIndex", std::string(kHeader) + kFace + "(0,1,4294967296))" + kFaceEnd,
            "3:108: expected a point index from 0 to 2, found '4294967296'"},
    BadCase{"NegativeFaceIndex", std::string(kHeader) + kFace + "(0,-1,2))" + kFaceEnd,
            "3:106: expected a point index from 0 to 2, found '-1'"},
    BadCase{"FractionalFaceIndex", std::string(kHeader) + kFace + "(0,1.5,2))" + kFaceEnd,
            "3:106: expected a point index from 0 to 2, found '1.5'"},
    BadCase{"TwoCornerFace", std::string(kHeader) + kFace + "(0,1)" + kFaceEnd,
            "3:103: expected a face of three or more corners, found '('"},
    BadCase{"ControlByte", std::string(kHeader) + "\x01", "3:1: expected a camera, a light, a material or a shape, "
            "found '\\x01'"},
    BadCase{"TrailingText", std::string(kHeader) + kSphere + "}",
            "4:1: expected a camera, a light, a material or a shape, found '}'"}));

// Cut anywhere, the file is either refused or (cut right after a whole
// record) read with the records before the cut.
TEST(SceneReader, RefusesEveryTruncationExceptAtARecordsEnd)
{
    const std::string full = std::string(kHeader) + kSphere
        + "directional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }\n"
        + "transform((1,0,0,0),(0,1,0,0),(0,0,1,0),(0,0,0,1),polymesh { points=((0,0,0),(1,0,0),(0,1,0)); "
          "faces=((0,1,2)); material={diffuse=(1,1,1);ambient=(0,0,0);} })\n";
    // Each record ends a line, the header too (the camera may be left out);
    // a cut there (before or after its line end) keeps the records before it.
    std::vector<std::size_t> recordEnds;
    for (std::size_t i = full.find('\n'); i < full.size(); i = full.find('\n', i + 1)) {
        recordEnds.push_back(i);
        if (full.find('\n', i + 1) == std::string::npos)
            break;
    }
    int accepted = 0;
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        Scene scene;
        std::string error;
        const bool ok = read(full.substr(0, cut), scene, error);
        bool atRecordEnd = false;
        for (std::size_t end : recordEnds)
            atRecordEnd = atRecordEnd || cut == end || cut == end + 1;
        if (atRecordEnd) {
            EXPECT_TRUE(ok) << "cut at " << cut << ": " << error;
            accepted += ok;
        } else {
            EXPECT_FALSE(ok) << "cut at " << cut << " was read";
            EXPECT_NE(error.find(": expected "), std::string::npos) << error;
        }
    }
    EXPECT_GE(accepted, 6);
}

// A picture's file name runs to its ')': cut anywhere inside map(...), in
// either spelling and in any colour field, the text is refused with a
// message that names what ended it, read from a buffer of exactly the
// text's length, so that a read past its end is caught (the sanitizers).
TEST(SceneReader, RefusesEveryCutOfAPicturesNameWithoutReadingPastTheText)
{
    for (const char* field : {"diffuse", "specular", "emissive", "ambient", "reflective", "transmissive"})
        for (const char* name : {"checker.bmp", "\"sub dir/checker.png\""}) {
            const std::string full = std::string(kHeader) + "sphere { material={ " + field + "=map( " + name
                                     + " ); } }\n";
            const std::size_t mapAt = full.find("map(");
            for (std::size_t cut = mapAt; cut < full.size() - 4; ++cut) {
                const std::unique_ptr<char[]> text(new char[cut]);
                std::memcpy(text.get(), full.data(), cut);
                Scene scene;
                std::string error;
                EXPECT_FALSE(readSceneText(text.get(), cut, "s.ray", scene, &error)) << field << " cut at " << cut;
                EXPECT_NE(error.find(": expected "), std::string::npos) << error;
                EXPECT_EQ(error.find("comment"), std::string::npos) << "cut at " << cut << ": " << error;
            }
        }
}

// One picture named in ten places, two ways, is read once: one texture.
TEST(SceneReader, APictureNamedAgainIsReadOnce)
{
    std::string text = std::string(kHeader);
    for (int i = 0; i < 10; ++i)
        text += std::string("sphere { material={ diffuse=map(") + (i % 2 ? "examples/scenes/checker.bmp" : "\"examples/scenes/../scenes/checker.bmp\"")
                + "); } }\n";
    Scene scene;
    std::string error;
    ASSERT_TRUE(read(text, scene, error)) << error;
    EXPECT_EQ(scene.textures.size(), 1u);
    ASSERT_EQ(scene.textureFiles.size(), 1u);
    EXPECT_NE(scene.textureFiles[0].find("/examples/scenes/checker.bmp"), std::string::npos) << scene.textureFiles[0];
}

TEST(SceneReader, ReportsAFileThatCannotBeRead)
{
    Scene scene;
    std::string error;
    EXPECT_FALSE(readSceneFile("/nonexistent/x.ray", scene, &error));
    EXPECT_EQ(error, "/nonexistent/x.ray: cannot read: No such file or directory");
    EXPECT_FALSE(readSceneFile("/tmp", scene, &error));
    EXPECT_EQ(error, "/tmp: cannot read: is a folder");
}

TEST(SceneReader, LeavesOutShapesUnderASingularMatrix)
{
    // A height of zero flattens a body part; it is drawn as nothing, not refused.
    const std::string text = std::string(kHeader)
        + "transform((1,0,0,0),(0,0,0,0),(0,0,1,0),(0,0,0,1),"
          "scale(1,1,1,sphere { material={ diffuse=(1,0,0); ambient=(0,0,0); } }))\n" + kSphere;
    Scene scene;
    std::string error;
    ASSERT_TRUE(read(text, scene, error)) << error;
    EXPECT_EQ(scene.quadrics.size(), 1u);
    EXPECT_EQ(scene.skippedShapes, 1);
}

}  // namespace
