// modeler-raytrace's memory against its scene's text: hostile scenes, each
// the most shapes for its bytes in one way, are read and traced in a child
// process whose peak resident memory (ru_maxrss from wait4) must stay within
// 16 times the file's size plus 32 MiB. The forked child starts with this
// test's few resident megabytes, so the figure errs on the high side.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

const long long kMiB = 1 << 20;

// The camera looks away from every shape (all lie at z < 0): the rays meet
// nothing, so the trace costs little time, and the memory measured is that
// of reading the scene, building its hierarchy and tracing the picture.
const char kHeader[] =
    "Qel-raytracer 1.0\n"
    "camera { fov=30; position=(0,0,0); direction=(0,0,1); }\n"
    "directional_light { direction=(-1,-1,-1); color=(1,1,1); }\n";
const char kIdentity[] = "transform((1,0,0,0),(0,1,0,0),(0,0,1,0),(0,0,0,1),";
const char kMaterial[] = "material={diffuse=(1,1,1);ambient=(0,0,0);}";

// A polymesh with `points` written by `point(i)` and `faces` faces, face i
// on the three point numbers `face(i)` gives.
void writePolymesh(std::FILE* out, int points, const std::function<void(int, int[3])>& point, long faces,
                   const std::function<void(long, int[3])>& face)
{
    std::fprintf(out, "%spolymesh{points=(", kIdentity);
    for (int i = 0; i < points; ++i) {
        int p[3];
        point(i, p);
        std::fprintf(out, "%s(%d,%d,%d)", i ? "," : "", p[0], p[1], p[2]);
    }
    std::fputs(");faces=(", out);
    for (long i = 0; i < faces; ++i) {
        int f[3];
        face(i, f);
        std::fprintf(out, "%s(%d,%d,%d)", i ? "," : "", f[0], f[1], f[2]);
    }
    std::fprintf(out, ");%s})\n", kMaterial);
}

// Every ordered choice of three different points out of 10, 720 faces in all.
void oneDigitFace(long i, int f[3])
{
    static std::vector<std::array<int, 3>> faces;
    if (faces.empty())
        for (int a = 0; a < 10; ++a)
            for (int b = 0; b < 10; ++b)
                for (int c = 0; c < 10; ++c)
                    if (a != b && b != c && a != c)
                        faces.push_back({a, b, c});
    const std::array<int, 3>& chosen = faces[std::size_t(i) % faces.size()];
    f[0] = chosen[0];
    f[1] = chosen[1];
    f[2] = chosen[2];
}

struct HostileScene {
    const char* name;
    std::function<void(std::FILE*)> write;
};

void PrintTo(const HostileScene& s, std::ostream* os) { *os << s.name; }

const HostileScene kScenes[] = {
    // The fewest bytes a face can take: "(a,b,c)," with one-digit numbers.
    {"MillionOneDigitFaces", [](std::FILE* out) {
         writePolymesh(out, 10, [](int i, int p[3]) { p[0] = i % 3; p[1] = i / 3 % 3; p[2] = -10 - i; },
                       1000000, oneDigitFace);
     }},
    // Short faces, nearly all different, over a 10 x 10 x 10 grid of points.
    {"MillionFacesOverAThousandPoints", [](std::FILE* out) {
         unsigned state = 2;
         auto next = [&state] {
             state = state * 1103515245u + 12345u;
             return int((state >> 8) % 1000);
         };
         writePolymesh(out, 1000, [](int i, int p[3]) { p[0] = i % 10; p[1] = i / 10 % 10; p[2] = -20 - i / 100; },
                       1000000, [&next](long, int f[3]) {
                           f[0] = next();
                           do f[1] = next(); while (f[1] == f[0]);
                           do f[2] = next(); while (f[2] == f[0] || f[2] == f[1]);
                       });
     }},
    // Points alone: "(0,0,0)," is 8 bytes, a point in the scene 24.
    {"TwoMillionPoints", [](std::FILE* out) {
         writePolymesh(out, 2000000, [](int i, int p[3]) { p[0] = i % 7; p[1] = i % 5; p[2] = -1 - i % 3; },
                       1, [](long, int f[3]) { f[0] = 0; f[1] = 1; f[2] = 2; });
     }},
    // Many polymeshes of one face, each with its own points and look.
    {"HundredThousandOneFaceMeshes", [](std::FILE* out) {
         for (int i = 0; i < 100000; ++i)
             writePolymesh(out, 3, [i](int k, int p[3]) { p[0] = i % 100 + k; p[1] = i / 100 % 100 + k % 2; p[2] = -5 - i % 7; },
                           1, [](long, int f[3]) { f[0] = 0; f[1] = 1; f[2] = 2; });
     }},
    // Spheres, the shortest quadric record.
    {"HundredThousandSpheres", [](std::FILE* out) {
         for (int i = 0; i < 100000; ++i)
             std::fprintf(out, "transform((1,0,0,%d),(0,1,0,%d),(0,0,1,-9),(0,0,0,1),scale(1,1,1,sphere{%s}))\n",
                          i % 300, i / 300, kMaterial);
     }},
    // The shortest records of the whole language: a million primitives of
    // five to eight bytes in one group, out of the camera's sight.
    {"MillionShortPrimitives", [](std::FILE* out) {
         std::fputs("translate(0,0,-5,{", out);
         const char* const kinds[] = {"box{}", "sphere{}", "cone{}", "square{}", "cylinder{}"};
         for (int i = 0; i < 1000000; ++i)
             std::fputs(kinds[i % 5], out);
         std::fputs("})\n", out);
     }},
    // Small shapes each under a transform of its own, the shortest that differ.
    {"HundredThousandScaledBoxes", [](std::FILE* out) {
         for (int i = 0; i < 100000; ++i)
             std::fprintf(out, "translate(%d,%d,-9,box{})", i % 300, i / 300);
         std::fputs("\n", out);
     }},
    // Transforms nested 100,000 deep around one box.
    {"HundredThousandNestedTransforms", [](std::FILE* out) {
         for (int i = 0; i < 100000; ++i)
             std::fputs("translate(0,0,-0.0001,", out);
         std::fputs("box{}", out);
         for (int i = 0; i < 100000; ++i)
             std::fputc(')', out);
         std::fputs("\n", out);
     }},
    // Groups nested five million deep around one box: a "{" is one byte.
    {"FiveMillionNestedGroups", [](std::FILE* out) {
         for (int i = 0; i < 5000000; ++i)
             std::fputc('{', out);
         std::fputs("box{}", out);
         for (int i = 0; i < 5000000; ++i)
             std::fputc('}', out);
         std::fputs("\n", out);
     }},
    // A mesh with a material per point, cycling through ten.
    {"TwoHundredThousandPointMaterials", [](std::FILE* out) {
         std::fputs("trimesh{points=(", out);
         for (int i = 0; i < 200000; ++i)
             std::fprintf(out, "%s(%d,%d,-%d)", i ? "," : "", i % 7, i % 5, 1 + i % 3);
         std::fputs(");faces=((0,1,2));materials=(", out);
         for (int i = 0; i < 200000; ++i)
             std::fprintf(out, "%s{diffuse=(%d,0,0)}", i ? "," : "", i % 10);
         std::fputs(");}\n", out);
     }},
};

class RaytraceMemory : public ::testing::TestWithParam<HostileScene> {
protected:
    TempDir dir;
};

TEST_P(RaytraceMemory, StaysWithinSixteenTimesTheTextPlus32MiB)
{
    if (!kMeasureResidentMemory)
        GTEST_SKIP() << "resident memory means nothing under AddressSanitizer";
    const std::string scene = dir.path("hostile.ray");
    std::FILE* out = std::fopen(scene.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(kHeader, out);
    GetParam().write(out);
    ASSERT_EQ(std::fclose(out), 0);
    struct stat info;
    ASSERT_EQ(stat(scene.c_str(), &info), 0);
    const long long textBytes = info.st_size;

    const pid_t pid = startProgram(MODELER_RAYTRACE_PATH, {scene, "-o", dir.path("out.png"), "--threads", "2"},
                                   dir.path("errors.txt"));
    ASSERT_GT(pid, 0);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir.path("errors.txt"));
    EXPECT_GT(readFile(dir.path("out.png")).size(), 0u);

    const long long peakBytes = (long long)usage.ru_maxrss * 1024;
    std::printf("%s: %.1f MiB of text, peak %.1f MiB resident (%.2f times the text)\n", GetParam().name,
                double(textBytes) / kMiB, double(peakBytes) / kMiB, double(peakBytes) / double(textBytes));
    EXPECT_LE(peakBytes, 16 * textBytes + 32 * kMiB)
        << "text " << textBytes << " bytes, peak resident " << peakBytes << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Hostile, RaytraceMemory, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<HostileScene>& info) { return info.param.name; });

}  // namespace
