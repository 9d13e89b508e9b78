// One picture across many machines: --shard I/N traces every N-th band of
// rows into a part file beside the picture, and --join assembles the parts,
// byte for byte the picture one process makes; a missing part, or one of
// another picture, is refused by name and nothing is written.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <cstdio>

namespace {

const std::string kScene = std::string(MODELER_SOURCE_DIR) + "/examples/scenes/transparent-spheres.ray";

ProgramRun raytrace(std::vector<std::string> args)
{
    args.push_back("-q");
    return runProgram(MODELER_RAYTRACE_PATH, args);
}

// Traces the scene in `count` shards into `picture`'s parts, then joins them.
void traceInShards(const std::string& picture, int count, const std::vector<std::string>& more)
{
    for (int k = 0; k < count; ++k) {
        std::vector<std::string> args = {kScene, "--shard", std::to_string(k) + "/" + std::to_string(count),
                                         "-o", picture};
        args.insert(args.end(), more.begin(), more.end());
        const ProgramRun part = raytrace(args);
        ASSERT_EQ(part.status, 0) << part.errorText;
    }
    const ProgramRun joined = raytrace({"--join", "-o", picture});
    ASSERT_EQ(joined.status, 0) << joined.errorText;
}

}  // namespace

TEST(PictureParts, JoinedShardsAreTheOneProcessPicture)
{
    TempDir out;
    const std::vector<std::string> settings = {"--size", "150x97", "--samples", "2"};   // a last band of 1 row
    std::vector<std::string> whole = {kScene, "-o", out.path("whole.png")};
    whole.insert(whole.end(), settings.begin(), settings.end());
    ASSERT_EQ(raytrace(whole).status, 0);
    for (int count : {3, 5}) {
        const std::string picture = out.path("split" + std::to_string(count) + ".png");
        traceInShards(picture, count, settings);
        EXPECT_EQ(readFile(picture), readFile(out.path("whole.png"))) << count << " shards";
    }
    // A BMP too, from the same kind of parts.
    traceInShards(out.path("split.bmp"), 3, settings);
    whole[2] = out.path("whole.bmp");
    ASSERT_EQ(raytrace(whole).status, 0);
    EXPECT_EQ(readFile(out.path("split.bmp")), readFile(out.path("whole.bmp")));
}

TEST(PictureParts, JoinRefusesAMissingOrForeignPart)
{
    TempDir out;
    const std::string picture = out.path("p.png");
    for (int k : {0, 2})
        ASSERT_EQ(raytrace({kScene, "--size", "64x48", "--shard", std::to_string(k) + "/3", "-o", picture}).status, 0);
    ProgramRun joined = raytrace({"--join", "-o", picture});
    EXPECT_EQ(joined.status, 1);
    EXPECT_NE(joined.errorText.find("part '" + picture + ".part1of3' is missing"), std::string::npos)
        << joined.errorText;
    EXPECT_FALSE(fileExists(picture));

    // Shard 1 of another picture (another size, then another scene) in its place.
    for (const std::vector<std::string>& other :
         {std::vector<std::string>{kScene, "--size", "64x40"},
          std::vector<std::string>{std::string(MODELER_SOURCE_DIR) + "/examples/scenes/cornell-box.ray", "--size",
                                   "64x48"}}) {
        std::vector<std::string> args = other;
        args.insert(args.end(), {"--shard", "1/3", "-o", picture});
        ASSERT_EQ(raytrace(args).status, 0);
        joined = raytrace({"--join", "-o", picture});
        EXPECT_EQ(joined.status, 1);
        EXPECT_NE(joined.errorText.find(picture + ".part1of3"), std::string::npos) << joined.errorText;
        EXPECT_FALSE(fileExists(picture));
    }

    // A part cut short.
    ASSERT_EQ(raytrace({kScene, "--size", "64x48", "--shard", "1/3", "-o", picture}).status, 0);
    const std::string part = readFile(picture + ".part1of3");
    writeFile(picture + ".part1of3", part.substr(0, part.size() - 7));
    joined = raytrace({"--join", "-o", picture});
    EXPECT_EQ(joined.status, 1);
    EXPECT_NE(joined.errorText.find("cut short"), std::string::npos) << joined.errorText;
    EXPECT_FALSE(fileExists(picture));
}

// modeler-render's ray traced picture in bands, joined by either tool.
TEST(PictureParts, RenderedPictureInBandsJoinsToTheSamePicture)
{
    TempDir out;
    const std::vector<std::string> settings = {"--raytrace", "--size", "120x90", "-q"};
    std::vector<std::string> whole = settings;
    whole.insert(whole.end(), {"-o", out.path("whole.png")});
    ASSERT_EQ(runProgram(MODELER_RENDER_PATH, whole).status, 0);
    const std::string picture = out.path("bands.png");
    for (int k = 0; k < 3; ++k) {
        std::vector<std::string> args = settings;
        args.insert(args.end(), {"--shard", std::to_string(k) + "/3", "-o", picture});
        const ProgramRun run = runProgram(MODELER_RENDER_PATH, args);
        ASSERT_EQ(run.status, 0) << run.errorText;
    }
    const ProgramRun joined = runProgram(MODELER_RENDER_PATH, {"--join", "-o", picture});
    ASSERT_EQ(joined.status, 0) << joined.errorText;
    EXPECT_EQ(readFile(picture), readFile(out.path("whole.png")));
}
