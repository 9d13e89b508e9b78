// The example scenes of examples/scenes rendered by modeler-raytrace as a
// user would: each is read without a warning and traced; the mirrors and
// glass make a difference to the picture (against --depth 0); the creature
// stands in the stage scene; and the Cornell box's back wall, straight
// ahead of its camera, has the colour the shading model gives there.
#include "io/Bmp.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

const std::string kScenes = std::string(MODELER_SOURCE_DIR) + "/examples/scenes/";

// The picture of `scenes` at `size` with `extra` options, as RGB rows bottom first.
std::vector<unsigned char> render(const TempDir& dir, const std::vector<std::string>& scenes, const std::string& size,
                                  const std::vector<std::string>& extra = {})
{
    std::vector<std::string> args;
    for (const std::string& scene : scenes)
        args.push_back(kScenes + scene);
    const std::string out = dir.path("out.bmp");
    for (const std::string& a : std::vector<std::string>{"-o", out, "--size", size, "--threads", "2"})
        args.push_back(a);
    args.insert(args.end(), extra.begin(), extra.end());
    const ProgramRun r = runProgram(MODELER_RAYTRACE_PATH, args);
    EXPECT_EQ(r.status, 0) << r.errorText;
    EXPECT_EQ(r.errorText, "") << "warnings or errors";
    int width = 0, height = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> rgb(readBmp(out.c_str(), width, height), std::free);
    if (rgb == nullptr)
        return {};
    return std::vector<unsigned char>(rgb.get(), rgb.get() + std::size_t(width) * std::size_t(height) * 3);
}

struct Example {
    const char* name;
    std::vector<std::string> files;
    bool secondaryRays;   // mirrors or glass in sight
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

class RaytraceExamples : public ::testing::TestWithParam<Example> {};

TEST_P(RaytraceExamples, RendersAndItsMirrorsAndGlassShow)
{
    TempDir dir;
    const std::vector<unsigned char> full = render(dir, GetParam().files, "96x72");
    ASSERT_EQ(full.size(), 96u * 72u * 3u);
    int distinct = 0;
    for (std::size_t i = 3; i < full.size(); i += 3)
        distinct += full[i] != full[i - 3] || full[i + 1] != full[i - 2] || full[i + 2] != full[i - 1];
    EXPECT_GT(distinct, 500) << "a nearly flat picture";
    const std::vector<unsigned char> direct = render(dir, GetParam().files, "96x72", {"--depth", "0"});
    EXPECT_EQ(full != direct, GetParam().secondaryRays);
}

INSTANTIATE_TEST_SUITE_P(Scenes, RaytraceExamples, ::testing::Values(
    Example{"CreatureOnAStage", {"creature-stage.ray", "creature.ray"}, true},
    Example{"CornellBox", {"cornell-box.ray"}, false},
    Example{"TexturedBox", {"textured-box.ray"}, false},
    Example{"RefractingCylinder", {"refracting-cylinder.ray"}, true},
    Example{"SmoothMesh", {"smooth-mesh.ray"}, false},
    Example{"TransparentSpheres", {"transparent-spheres.ray"}, true}),
    [](const ::testing::TestParamInfo<Example>& info) { return info.param.name; });

// The exported creature adds itself to the stage: the stage alone differs.
TEST(RaytraceExampleStage, TheCreatureStandsInTheStage)
{
    TempDir dir;
    const std::vector<unsigned char> stage = render(dir, {"creature-stage.ray"}, "64x48");
    const std::vector<unsigned char> both = render(dir, {"creature-stage.ray", "creature.ray"}, "64x48");
    ASSERT_EQ(stage.size(), both.size());
    long changed = 0;
    for (std::size_t i = 0; i < stage.size(); i += 3)
        changed += stage[i] != both[i] || stage[i + 1] != both[i + 1] || stage[i + 2] != both[i + 2];
    EXPECT_GT(changed, 300);
}

// The camera looks straight at the back wall's centre (0, 1, -2) from
// (0, 1, 3.2): the centre pixel of an odd-sized picture is the wall there,
// lit by the point light at (0, 1.9, -1) with nothing in between:
// ka Ia + kd I (N.L) / (a + b d + c d^2), N = +z, L towards the light.
TEST(RaytraceExampleCornellBox, BackWallCentreHasTheModelsColour)
{
    TempDir dir;
    const int n = 101;
    const std::vector<unsigned char> picture = render(dir, {"cornell-box.ray"}, "101x101");
    ASSERT_EQ(picture.size(), std::size_t(n) * n * 3);
    const double dy = 0.9, dz = 1, d = std::sqrt(dy * dy + dz * dz);
    const double falloff = std::min(1.0, 1 / (0.3 + 0.25 * d + 0.15 * d * d));
    const double value = 0.75 * 0.1 + 0.75 * (dz / d) * falloff;
    const unsigned char* centre = &picture[(std::size_t(n / 2) * n + n / 2) * 3];
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(centre[k], value * 255, 0.51) << "channel " << k;
}

}  // namespace
