// The renderer's data lookup, run as a subprocess from different folders: it
// draws with the texture of the first place that holds one (--data, the
// working directory, an installed prefix, the source tree) and, when none
// does, fails with one message naming every place and writes nothing.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include "io/Bmp.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Runs `program` in `folder`, with DISPLAY removed and standard error collected.
ProgramRun runIn(const std::string& program, const std::string& folder, const std::vector<std::string>& args)
{
    ProgramOptions options;
    options.folder = folder;
    return runProgram(program, args, options);
}

void makeFolder(const std::string& path)
{
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

// A plain texture unlike the grass, so a picture tells which file was read.
void writeRedTexture(const std::string& folder)
{
    makeFolder(folder + "/Textures");
    std::vector<unsigned char> rgb(16 * 16 * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        rgb[i] = 230;
    ASSERT_TRUE(writeBmp((folder + "/Textures/grass.bmp").c_str(), 16, 16, rgb.data()));
}

// GRASS, RED, UNTEXTURED: the picture drawn with that ground; SAME_FILE:
// what the built tool writes with the same options from the repository top
// (for outputs that hold no ground); FAILS: status 1, one message, no file.
enum Expect { GRASS, RED, UNTEXTURED, SAME_FILE, FAILS };

struct LookupCase {
    const char* name;
    const char* program;             // "built", or a copy in the fixture's "prefix" or "redprefix"
    const char* folder;              // where it runs: "@source", or a folder of the fixture
    std::vector<std::string> args;   // "@name" stands for a folder of the fixture
    Expect expect;
    std::vector<const char*> named;  // folders the failure message must name
    const char* output = "picture.bmp";   // in out/, unless args hold -o
};

void PrintTo(const LookupCase& c, std::ostream* os)
{
    *os << c.name;
}

// Fixture folders: empty/ (nothing), red/ (a red Textures/grass.bmp),
// broken/ (a grass.bmp that is not a BMP), prefix/ (bin/modeler-render, a
// copy of the built one, and share/vorlan-modeler without a texture),
// redprefix/ (the same with a red texture), out/ (the outputs).
class DataLookup : public ::testing::TestWithParam<LookupCase> {
protected:
    void SetUp() override
    {
        for (const char* name : {"empty", "red", "broken", "out"})
            makeFolder(tmp.path(name));
        writeRedTexture(tmp.path("red"));
        makeFolder(tmp.path("broken/Textures"));
        writeFile(tmp.path("broken/Textures/grass.bmp"), "BM but not a bitmap");
        for (const char* prefix : {"prefix", "redprefix"}) {
            for (const char* sub : {"", "/bin", "/share", "/share/vorlan-modeler"})
                makeFolder(tmp.path(std::string(prefix) + sub));
            const std::string copy = tmp.path(std::string(prefix) + "/bin/modeler-render");
            writeFile(copy, readFile(MODELER_RENDER_PATH));
            ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
        }
        writeRedTexture(tmp.path("redprefix/share/vorlan-modeler"));
    }

    std::string expand(const std::string& text) const
    {
        if (text == "@source")
            return MODELER_SOURCE_DIR;
        return text[0] == '@' ? tmp.path(text.substr(1)) : text;
    }

    // The tool's picture of the start-up scene with `args`, from the source top.
    std::string reference(const std::vector<std::string>& args, const char* name)
    {
        std::vector<std::string> all = args;
        all.insert(all.end(), {"-o", tmp.path(name)});
        const ProgramRun run = runIn(MODELER_RENDER_PATH, MODELER_SOURCE_DIR, all);
        EXPECT_EQ(run.status, 0) << run.errorText;
        return readFile(tmp.path(name));
    }

    TempDir tmp;
};

TEST_P(DataLookup, DrawsWithTheFirstTextureFoundOrFailsNamingThePlaces)
{
    const LookupCase& c = GetParam();
    const std::string program = std::string(c.program) == "built"
                                    ? std::string(MODELER_RENDER_PATH)
                                    : tmp.path(std::string(c.program) + "/bin/modeler-render");
    if (c.expect == FAILS && std::string(c.program) != "built"
        && fileExists(std::string(MODELER_INSTALLED_DATA_DIR) + "/Textures/grass.bmp"))
        GTEST_SKIP() << "this machine has an installation under " << MODELER_INSTALLED_DATA_DIR
                     << ", which a copy of the tool finds";
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(expand(a));
    const std::string output = tmp.path(std::string("out/") + c.output);
    if (std::find(args.begin(), args.end(), "-o") == args.end())
        args.insert(args.end(), {"-o", output});
    const ProgramRun run = runIn(program, expand(c.folder), args);

    if (c.expect == FAILS) {
        EXPECT_EQ(run.status, 1) << run.errorText;
        EXPECT_EQ(splitLines(run.errorText).size(), 1u) << run.errorText;
        for (const char* folder : c.named)
            EXPECT_NE(run.errorText.find(expand(folder)), std::string::npos)
                << "the message does not name " << expand(folder) << ": " << run.errorText;
        EXPECT_TRUE(listFolder(tmp.path("out")).empty());
        return;
    }
    ASSERT_EQ(run.status, 0) << run.errorText;
    if (c.expect == SAME_FILE) {
        const std::string referencePath = tmp.path(std::string("reference-") + c.output);
        std::vector<std::string> again = args;
        *std::find(again.begin(), again.end(), output) = referencePath;
        const ProgramRun reference = runIn(MODELER_RENDER_PATH, MODELER_SOURCE_DIR, again);
        ASSERT_EQ(reference.status, 0) << reference.errorText;
        const std::string written = readFile(output);
        EXPECT_FALSE(written.empty());
        EXPECT_TRUE(written == readFile(referencePath)) << c.output << " differs from the one written in the repository";
        return;
    }
    const std::string grass = reference({}, "grass.bmp");
    const std::string red = reference({"--data", tmp.path("red")}, "red.bmp");
    const std::string untextured = reference({"--no-texture"}, "untextured.bmp");
    ASSERT_NE(grass, red);   // else the pictures could not tell the textures apart
    ASSERT_NE(grass, untextured);
    ASSERT_NE(red, untextured);
    const std::string& expected = c.expect == GRASS ? grass : c.expect == RED ? red : untextured;
    EXPECT_TRUE(readFile(output) == expected)
        << "drawn with another texture than expected (" << int(c.expect) << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Places, DataLookup,
    ::testing::Values(
        LookupCase{"FromTheRepositoryTop", "built", "@source", {}, GRASS, {}},
        LookupCase{"FromAnotherFolderFindsTheSourceTree", "built", "@empty", {}, GRASS, {}},
        LookupCase{"WorkingDirectoryBeforeSourceTree", "built", "@red", {}, RED, {}},
        LookupCase{"FromAnInstalledPrefix", "redprefix", "@empty", {}, RED, {}},
        LookupCase{"DataOptionBeforeWorkingDirectory", "built", "@source", {"--data", "@red"}, RED, {}},
        LookupCase{"RelativeDataOption", "built", "@empty", {"--data", "../red"}, RED, {}},
        LookupCase{"NoTextureOnPurpose", "prefix", "@empty", {"--no-texture"}, UNTEXTURED, {}},
        LookupCase{"RayFileNeedsNoTexture", "prefix", "@empty", {}, SAME_FILE, {}, "scene.ray"},
        LookupCase{"PositionFileNeedsNoTexture", "prefix", "@empty", {}, SAME_FILE, {}, "state.pos"},
        LookupCase{"ContactSheetNeedsTheTexture", "prefix", "@empty",
                   {"--fly", "0", "--frames", "2", "-o", "@out/f%d.ray", "--contact-sheet", "@out/s.png"}, FAILS,
                   {"@empty"}},
        LookupCase{"MeshNeedsTheTexture", "prefix", "@empty", {}, FAILS, {"@empty"}, "pose.glb"},
        LookupCase{"RayTracedPictureNeedsTheTexture", "prefix", "@empty", {"--raytrace"}, FAILS, {"@empty"}},
        LookupCase{"MeshFromAnotherFolderFindsTheSourceTree", "built", "@empty", {}, SAME_FILE, {}, "pose.gltf"},
        LookupCase{"DataOptionWithoutTexture", "built", "@source", {"--data", "@empty"}, FAILS, {"@empty"}},
        LookupCase{"TextureNowhere", "prefix", "@empty", {}, FAILS, {"@empty", "@prefix/share/vorlan-modeler"}},
        LookupCase{"TextureNowhereForARangeInWorkers", "prefix", "@empty",
                   {"--fly", "0", "--frames", "4", "--jobs", "2", "-o", "@out/f%d.png"}, FAILS, {"@empty"}},
        LookupCase{"TextureNotABitmap", "built", "@source", {"--data", "@broken"}, FAILS,
                   {"@broken/Textures/grass.bmp"}}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

// --data naming the Textures folder itself fails like any folder without the
// texture, and the one message names the folder that was meant.
TEST(DataOption, NamingTheTexturesFolderItselfSuggestsTheFolderAboveIt)
{
    TempDir tmp;
    makeFolder(tmp.path("red"));
    writeRedTexture(tmp.path("red"));
    makeFolder(tmp.path("out"));
    char meant[PATH_MAX];
    ASSERT_NE(realpath(tmp.path("red").c_str(), meant), nullptr);
    const ProgramRun run =
        runIn(MODELER_RENDER_PATH, tmp.path("out"), {"--data", tmp.path("red/Textures"), "-o", tmp.path("out/p.png")});
    EXPECT_EQ(run.status, 1) << run.errorText;
    EXPECT_EQ(splitLines(run.errorText).size(), 1u) << run.errorText;
    EXPECT_NE(run.errorText.find("names the folder that holds Textures/, here --data " + std::string(meant) + "\n"),
              std::string::npos)
        << run.errorText;
    EXPECT_TRUE(listFolder(tmp.path("out")).empty());
}

}  // namespace
