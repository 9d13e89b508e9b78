// The ray scene writer: exact record texts, the file around them, number
// formatting independent of the locale, and what happens when files fail.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "draw/DrawSettings.h"
#include "draw/Primitives.h"
#include "draw/RayFile.h"
#include "io/FixedFormat.h"

#include <GL/gl.h>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>

namespace {

const std::string kHeader =
    "Qel-raytracer 1.0\n"
    "\n"
    "camera { fov=30; position=(0,0.8,5); direction=(0,-0.8,-5); }\n"
    "\n"
    "directional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }\n"
    "\n";

// A sphere of radius 0.5 under the identity matrix, diffuse 0.5, ambient 0.
const std::string kExampleSphere =
    "transform(\n"
    "    (1.000000,0.000000,0.000000,0.000000),\n"
    "    (0.000000,1.000000,0.000000,0.000000),\n"
    "     (0.000000,0.000000,1.000000,0.000000),\n"
    "    (0.000000,0.000000,0.000000,1.000000),\n"
    "scale(0.500000,0.500000,0.500000,sphere {\n"
    "material={\n"
    "    diffuse=(0.500000,0.500000,0.500000);\n"
    "    ambient=(0.000000,0.000000,0.000000);\n"
    "}\n"
    "}))\n";

int countOf(const std::string& text, const std::string& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

}  // namespace

class RayFileTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        DrawSettings& s = DrawSettings::instance();
        ASSERT_EQ(s.rayFile, nullptr);
        s.renderMode = NORMAL;
        s.quality = MEDIUM;
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        setAmbient(0, 0, 0);
        setDiffuse(0.5f, 0.5f, 0.5f);
        path = dir.path("scene.ray");
    }
    void TearDown() override { closeRayFile(); }

    // Opens the file, runs `draw`, closes it and returns the file's text.
    template <typename Draw>
    std::string exportScene(Draw draw)
    {
        EXPECT_TRUE(openRayFile(path.c_str()));
        draw();
        EXPECT_TRUE(closeRayFile());
        return readFile(path);
    }

    TempDir dir;
    std::string path;
};

TEST_F(RayFileTest, ExampleSphereRecord)
{
    EXPECT_EQ(exportScene([] { emitSphere(0.5); }), kHeader + kExampleSphere);
}

TEST_F(RayFileTest, NoPrimitivesGivesSixLines)
{
    const std::string text = exportScene([] {});
    EXPECT_EQ(text, kHeader);
    EXPECT_EQ(splitLines(text).size(), 6u);
}

// Row r of the file is m[r], m[r+4], m[r+8], m[r+12] of GL's column-major
// matrix: the translation ends the first three rows.
TEST_F(RayFileTest, MatrixRowsInRowOrderThirdIndentedByFive)
{
    const GLdouble rows[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {-9, 10.5, 11, 12}, {0.25, 0, -0.125, 1}};
    GLdouble columnMajor[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            columnMajor[r + 4 * c] = rows[r][c];
    glLoadMatrixd(columnMajor);
    setDiffuse(0.7f, 0.25f, 1);
    setAmbient(0.1f, 0.2f, 0.3f);

    const std::string text = exportScene([] { emitTriangle(1, 2, 3, -4, 5.5, 6, 7, -8, 0.125); });
    EXPECT_EQ(text, kHeader +
        "transform(\n"
        "    (1.000000,2.000000,3.000000,4.000000),\n"
        "    (5.000000,6.000000,7.000000,8.000000),\n"
        "     (-9.000000,10.500000,11.000000,12.000000),\n"
        "    (0.250000,0.000000,-0.125000,1.000000),\n"
        "polymesh { points=((1.000000,2.000000,3.000000),(-4.000000,5.500000,6.000000),"
        "(7.000000,-8.000000,0.125000)); faces=((0,1,2));\n"
        "material={\n"
        "    diffuse=(0.700000,0.250000,1.000000);\n"
        "    ambient=(0.100000,0.200000,0.300000);\n"
        "}\n"
        "})\n");
}

TEST_F(RayFileTest, CylinderIsOneConeRecord)
{
    glTranslated(0, 0, -2);
    const std::string text = exportScene([] { emitCylinder(2, 0.5, 0.25); });
    EXPECT_EQ(text, kHeader +
        "transform(\n"
        "    (1.000000,0.000000,0.000000,0.000000),\n"
        "    (0.000000,1.000000,0.000000,0.000000),\n"
        "     (0.000000,0.000000,1.000000,-2.000000),\n"
        "    (0.000000,0.000000,0.000000,1.000000),\n"
        "cone { height=2.000000; bottom_radius=0.500000; top_radius=0.250000;\n"
        "material={\n"
        "    diffuse=(0.500000,0.500000,0.500000);\n"
        "    ambient=(0.000000,0.000000,0.000000);\n"
        "}\n"
        "})\n");
    EXPECT_EQ(countOf(text, "transform("), 1);
}

// Records come in call order with the matrix and colours of the moment, and
// render mode and quality leave no trace in the file.
TEST_F(RayFileTest, SameFileWhateverModeAndQuality)
{
    auto scene = [] {
        emitSphere(1);
        glPushMatrix();
            glTranslated(1, 0, 0);
            setDiffuse(1, 0, 0);
            emitCylinder(1, 0.2, 0);
        glPopMatrix();
        emitTriangle(0, 0, 0, 1, 0, 0, 0, 1, 0);
    };
    setRenderMode(NORMAL);
    setQuality(HIGH);
    const std::string first = exportScene(scene);
    setDiffuse(0.5f, 0.5f, 0.5f);
    setRenderMode(WIREFRAME);
    setQuality(POOR);
    const std::string second = exportScene(scene);
    EXPECT_EQ(first, second);

    const size_t sphere = first.find("sphere {"), cone = first.find("cone {"), mesh = first.find("polymesh {");
    EXPECT_LT(sphere, cone);
    EXPECT_LT(cone, mesh);
    EXPECT_NE(first.find("    (1.000000,0.000000,0.000000,1.000000),\n"
                         "    (0.000000,1.000000,0.000000,0.000000),\n"
                         "     (0.000000,0.000000,1.000000,0.000000),\n"
                         "    (0.000000,0.000000,0.000000,1.000000),\n"
                         "cone"), std::string::npos);
    EXPECT_EQ(countOf(first, "diffuse=(1.000000,0.000000,0.000000)"), 2);   // cone and triangle
    EXPECT_EQ(countOf(first, "transform("), 3);
}

// Under a locale with a decimal comma, numbers still use a point.
TEST_F(RayFileTest, NumbersIgnoreTheProcessLocale)
{
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    const char* found = nullptr;
    // The system's locales, then the one build.sh generates into the build
    // folder, found through LOCPATH.
    for (int pass = 0; pass < 2 && found == nullptr; ++pass) {
        if (pass == 1)
            setenv("LOCPATH", MODELER_TEST_LOCALE_DIR, 1);
        for (const char* name : names)
            if (found == nullptr && std::setlocale(LC_ALL, name) != nullptr)
                found = name;
    }
    if (found == nullptr)
        GTEST_SKIP() << "no decimal-comma locale is installed or in " << MODELER_TEST_LOCALE_DIR
                     << " (build.sh generates de_DE.UTF-8 there)";
    std::locale::global(std::locale(found));   // C++ streams too

    char probe[32];
    std::snprintf(probe, sizeof probe, "%f", 0.5);
    const std::string text = exportScene([] { emitSphere(0.5); });
    std::locale::global(std::locale::classic());
    ASSERT_STREQ(probe, "0,500000") << "the locale does not use a decimal comma";
    EXPECT_EQ(text, kHeader + kExampleSphere);
}

TEST_F(RayFileTest, ExportingTwiceReplacesTheFile)
{
    exportScene([] { emitSphere(1); emitSphere(2); });
    EXPECT_EQ(exportScene([] { emitSphere(0.5); }), kHeader + kExampleSphere);
    EXPECT_EQ(listFolder(dir.dir()), std::vector<std::string>{"scene.ray"});   // no temporaries left
}

// Opening while a file is open finishes the earlier file first.
TEST_F(RayFileTest, OpeningAgainFinishesTheOpenFile)
{
    const std::string other = dir.path("other.ray");
    ASSERT_TRUE(openRayFile(other.c_str()));
    emitSphere(0.5);
    ASSERT_TRUE(openRayFile(path.c_str()));
    EXPECT_EQ(readFile(other), kHeader + kExampleSphere);
    EXPECT_TRUE(closeRayFile());
    EXPECT_EQ(readFile(path), kHeader);
}

// The warning goes to standard error on every attempt, also when it fails.
TEST(RayFileOpen, NullPathAndMissingFolderFail)
{
    TempDir dir;
    const std::string warning = "Ray file format output is buggy (dorv)\n";
    const std::string missing = dir.path("no-such-folder/scene.ray");
    for (const char* path : {static_cast<const char*>(nullptr), missing.c_str()}) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(openRayFile(path));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), warning);
        EXPECT_EQ(DrawSettings::instance().rayFile, nullptr);
    }
    EXPECT_FALSE(fileExists(dir.path("no-such-folder")));
    EXPECT_TRUE(listFolder(dir.dir()).empty());

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(openRayFile(dir.dir().c_str()));               // a folder is not a file
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), warning);
    EXPECT_FALSE(closeRayFile());                               // nothing open: harmless
}

// A file that cannot be written whole leaves the earlier export as it was.
TEST(RayFileOpen, FailedWriteKeepsTheEarlierFile)
{
    TempDir dir;
    const std::string path = dir.path("scene.ray");
    const std::string earlier = "an earlier export\n";
    writeFile(path, earlier);
    const int status = runWithFileSizeLimit(64, [&] {
        if (!openRayFile(path.c_str()))
            return 2;
        return closeRayFile() ? 1 : 0;    // the header alone is longer than 64 bytes
    });
    EXPECT_EQ(status, 0) << "1: closeRayFile claimed success, 2: open failed";
    EXPECT_EQ(readFile(path), earlier);
    EXPECT_EQ(listFolder(dir.dir()), std::vector<std::string>{"scene.ray"});
}

TEST(RayFileDeathTest, PiecesWithoutAnOpenFileEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");   // GL may have left threads behind
    ASSERT_EQ(DrawSettings::instance().rayFile, nullptr);
    EXPECT_EXIT(writeRayTransform(), ::testing::ExitedWithCode(255),
                "No \\.ray file opened for writing, bailing out\\.");
    EXPECT_EXIT(writeRayMaterial(), ::testing::ExitedWithCode(255),
                "No \\.ray file opened for writing, bailing out\\.");
}

// The number text is exactly printf's "%f" in the C locale.
TEST(FixedFormat, MatchesPrintfInTheCLocale)
{
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    const double values[] = {0.0, -0.0, 0.5, -1.5, 2.5e-7, 5e-7, 1.0000005, 0.0000015, -123.4567895,
                             1.0 / 3.0, 1e20, 123456789.987654321, 1e300, DBL_MAX, -DBL_MAX,
                             DBL_MIN, 4.9e-324, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double v : values) {
        char expected[400];
        std::snprintf(expected, sizeof expected, "%f", v);
        std::string text;
        appendFixed6(text, v);
        EXPECT_EQ(text, expected);
    }
}
