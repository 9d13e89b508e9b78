// modeler-raytrace's command line for the whole language: the default
// picture size by dialect and aspect ratio, --background, --adaptive
// against full supersampling, the usage errors of the new options, and
// --help stating the shading model and both header words.
#include "io/Bmp.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// A decoded picture as the tests compare it: three bytes per pixel with no row padding, so pixel i
// starts at rgb[3 * i]. An empty rgb means that the program failed or its picture could not be
// decoded.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// Renders the scene text to o.bmp and decodes it. Repeated calls with one directory overwrite the
// same two files, so each result is copied out before the next run.
Picture run(const TempDir& dir, const std::string& scene, const std::vector<std::string>& extra, int status = 0)
{
    writeFile(dir.path("s.ray"), scene);
    std::vector<std::string> args = {dir.path("s.ray"), "-o", dir.path("o.bmp")};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProgramRun r = runProgram(MODELER_RAYTRACE_PATH, args);
    EXPECT_EQ(r.status, status) << r.errorText;
    Picture p;
    // Returning here keeps a failed run from picking up the o.bmp of an earlier successful run in
    // the same directory.
    if (r.status != 0)
        return p;
    // The pixel buffer is released with free, so the default deleter, which uses delete, would not
    // match it.
    std::unique_ptr<unsigned char, void (*)(void*)> rgb(readBmp(dir.path("o.bmp").c_str(), p.width, p.height), std::free);
    if (rgb != nullptr)
        p.rgb.assign(rgb.get(), rgb.get() + std::size_t(p.width) * std::size_t(p.height) * 3);
    return p;
}

TEST(RaytraceOptions, DefaultSizeByDialectAndAspectRatio)
{
    TempDir dir;
    // The expected width stays 512 and the height is 512 / aspectratio to the nearest whole
    // number: 512 / 1.5 = 341.3 gives 341, and 512 / 0.75 = 682.7 gives 683. In the last case an
    // explicit --size wins over the aspect ratio.
    const struct { const char* scene; std::vector<std::string> extra; int width, height; } kCases[] = {
        {"Qel-raytracer 1.0\n", {}, 340, 296},
        {"SBT-raytracer 1.0\n", {}, 512, 512},
        {"SBT-raytracer 1.0 camera { aspectratio = 1.5; }", {}, 512, 341},
        {"SBT-raytracer 1.0 camera { aspectratio = 0.75; }", {}, 512, 683},
        {"SBT-raytracer 1.0 camera { aspectratio = 1.5; }", {"--size", "30x40"}, 30, 40},
    };
    for (const auto& c : kCases) {
        const Picture p = run(dir, c.scene, c.extra);
        EXPECT_EQ(p.width, c.width) << c.scene;
        EXPECT_EQ(p.height, c.height) << c.scene;
    }
}

TEST(RaytraceOptions, BackgroundColoursTheRaysThatMeetNothing)
{
    TempDir dir;
    const Picture p = run(dir, "SBT-raytracer 1.0\n", {"--size", "4x4", "--background", "1,0.5,0"});
    // 4 x 4 pixels of 3 bytes. A scene with no shapes leaves each pixel pure background.
    ASSERT_EQ(p.rgb.size(), 48u);
    for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
        EXPECT_EQ(p.rgb[i], 255);
        // Half intensity is 0.5 x 255 = 127.5, expected to round up to 128.
        EXPECT_EQ(p.rgb[i + 1], 128);
        EXPECT_EQ(p.rgb[i + 2], 0);
    }
}

// Adaptive 4 x 4: where its 2 x 2 first look agrees to 1/64, the pixel is
// that look's mean (the --samples 2 pixel); elsewhere it is the full 4 x 4
// pixel. Both kinds must occur on a sphere's edge.
TEST(RaytraceOptions, AdaptiveRefinesOnlyWhereTheFirstSamplesDiffer)
{
    TempDir dir;
    // With one flat emissive colour and no lights, samples differ only where a pixel straddles the
    // sphere's outline.
    const std::string scene = "SBT-raytracer 1.0 camera { position = (0, 0, 3); } "
                              "sphere { material = { emissive = (1, 0.5, 0.25); } }";
    const Picture adaptive = run(dir, scene, {"--size", "40x40", "--samples", "4", "--adaptive"});
    const Picture two = run(dir, scene, {"--size", "40x40", "--samples", "2"});
    const Picture four = run(dir, scene, {"--size", "40x40", "--samples", "4"});
    ASSERT_EQ(adaptive.rgb.size(), 40u * 40u * 3u);
    int likeTwo = 0, likeFour = 0, neither = 0, refined = 0;
    for (std::size_t i = 0; i < adaptive.rgb.size(); i += 3) {
        // Both flags hold where the two fixed renderings agree, as in flat areas, so likeTwo and
        // likeFour overlap. Only refined, which matches the 4 x 4 picture and not the 2 x 2 one,
        // shows that extra samples changed a pixel.
        const bool asTwo = std::equal(&adaptive.rgb[i], &adaptive.rgb[i] + 3, &two.rgb[i]);
        const bool asFour = std::equal(&adaptive.rgb[i], &adaptive.rgb[i] + 3, &four.rgb[i]);
        likeTwo += asTwo;
        likeFour += asFour;
        neither += !asTwo && !asFour;
        refined += asFour && !asTwo;
    }
    EXPECT_EQ(neither, 0);
    EXPECT_GT(refined, 20);                  // edge pixels took all 16 samples
    // Out of 1600 pixels, so refining everywhere that matters must still leave most pixels equal
    // to the cheap picture.
    EXPECT_GT(likeTwo, 1000);
}

TEST(RaytraceOptions, RefusesBadValuesOfTheNewOptions)
{
    TempDir dir;
    // The depths -1 and 65 lie just outside the accepted ends 0 and 64. The two backgrounds fail
    // differently, one by a channel above 1 and one by a missing channel, yet share a message.
    const struct { std::vector<std::string> extra; const char* message; } kCases[] = {
        {{"--depth", "-1"}, "modeler-raytrace: --depth: -1 is out of range (0 to 64)\n"},
        {{"--depth", "65"}, "modeler-raytrace: --depth: 65 is out of range (0 to 64)\n"},
        {{"--threshold", "2"}, "modeler-raytrace: --threshold: 2 is out of range (0 to 1)\n"},
        {{"--background", "1,2,0"}, "modeler-raytrace: --background: '1,2,0' is not R,G,B with channels from 0 to 1\n"},
        {{"--background", "1,0"}, "modeler-raytrace: --background: '1,0' is not R,G,B with channels from 0 to 1\n"},
    };
    writeFile(dir.path("s.ray"), "SBT-raytracer 1.0\n");
    for (const auto& c : kCases) {
        std::vector<std::string> args = {dir.path("s.ray"), "-o", dir.path("o.png")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ProgramRun r = runProgram(MODELER_RAYTRACE_PATH, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errorText, c.message);
        // No run in this directory succeeds, so an o.png found here could only come from the
        // refused command.
        EXPECT_FALSE(fileExists(dir.path("o.png")));
    }
}

TEST(RaytraceOptions, HelpStatesTheShadingModelAndBothHeaders)
{
    // The help text is read from standard output, which popen connects to the pipe.
    std::FILE* pipe = popen((std::string(MODELER_RAYTRACE_PATH) + " --help").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    // fread adds no terminating zero, so the byte count sets how much is appended. Reading on
    // until it returns 0 drains the pipe before pclose waits for the program to exit.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0);
    for (const char* words : {"SBT-raytracer", "Qel-raytracer", "emissive + ambient x ambient light",
                              "max(0, V.R)^n", "Snell's law", "128 x shininess", "--allow-any-path", "--adaptive"})
        EXPECT_NE(text.find(words), std::string::npos) << words;
}

}  // namespace
