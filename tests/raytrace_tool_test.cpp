// modeler-raytrace and modeler-render --raytrace run as subprocesses: the
// exit statuses (0, 1 bad input or output, 2 usage), one message naming the
// place in the scene, no file written on failure, the same bytes whatever
// the thread count, and a progress bar on a terminal for a long picture.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <cstring>

namespace {

// Runs `program` with standard error collected, on a pseudo-terminal when
// `onTerminal`.
ProgramRun run(const char* program, const std::vector<std::string>& args, const ProgramOptions& options)
{
    return runProgram(program, args, options);
}

// Builds the options from one flag, so calls that give no third argument come here; a test that
// also needs environment settings passes its own ProgramOptions to the overload above.
ProgramRun run(const char* program, const std::vector<std::string>& args, bool onTerminal = false)
{
    ProgramOptions options;
    options.onTerminal = onTerminal;
    return run(program, args, options);
}

ProgramRun raytrace(const std::vector<std::string>& args, bool onTerminal = false)
{
    return run(MODELER_RAYTRACE_PATH, args, onTerminal);
}

const char kScene[] =
    "Qel-raytracer 1.0\n"
    "camera { fov=40; position=(0,1,6); direction=(0,-1,-6); }\n"
    "directional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }\n"
    "transform((1,0,0,0),(0,1.5,0,0),(0,0,1,0),(0,0,0,1),"
    "scale(1,1,1,sphere { material={ diffuse=(0,1,0.5); ambient=(0.1,0.1,0.1); } }))\n"
    "transform((1,0,0,0),(0,1,0,-1.5),(0,0,1,0),(0,0,0,1),polymesh { points=((-3,0,-3),(3,0,-3),(3,0,3),(-3,0,3));"
    " faces=((0,2,1),(0,3,2)); material={ diffuse=(0.7,0.5,0); ambient=(0.1,0.1,0.1); } })\n";

class RaytraceTool : public ::testing::Test {
protected:
    // Runs for the derived bad-run fixture too, so scene.ray is in its folder as well and is part
    // of the file count checked there.
    void SetUp() override { writeFile(dir.path("scene.ray"), kScene); }
    TempDir dir;
};

TEST_F(RaytraceTool, WritesTheSameBytesWithOneAndTwoThreads)
{
    const std::string scene = dir.path("scene.ray");
    for (const char* threads : {"1", "2"}) {
        const ProgramRun r = raytrace({scene, "-o", dir.path(std::string("t") + threads + ".png"), "--size", "120x90",
                                      "--samples", "3", "--threads", threads});
        ASSERT_EQ(r.status, 0) << r.errorText;
        // Standard error is not a terminal in this run, so a successful picture must print nothing
        // at all, not even progress.
        EXPECT_EQ(r.errorText, "");
    }
    const std::string one = readFile(dir.path("t1.png")), two = readFile(dir.path("t2.png"));
    // Without a lower bound on the size, two empty files would pass the comparison below.
    EXPECT_GT(one.size(), 100u);
    EXPECT_EQ(one, two);
    const ProgramRun bmp = raytrace({scene, "-o", dir.path("t.bmp"), "--size", "120x90", "--camera", "view"});
    ASSERT_EQ(bmp.status, 0) << bmp.errorText;
    // A 24-bit BMP has 54 bytes of headers, then three bytes a pixel. Rows are padded to a
    // multiple of four bytes; 120 x 3 = 360 already is one, so no padding appears in the sum.
    // Another width may need it.
    EXPECT_EQ(readFile(dir.path("t.bmp")).size(), 54u + 120u * 3u * 90u);
}

TEST_F(RaytraceTool, DrawsABarOnATerminalForAPictureOverASecond)
{
    // The progress clock moves a second at each reading: the picture is
    // "over a second" whatever the machine, and with a still clock never.
    ProgramOptions options;
    options.onTerminal = true;
    options.environment = {clockStepSetting(1)};
    const ProgramRun r = run(MODELER_RAYTRACE_PATH, {dir.path("scene.ray"), "-o", dir.path("p.png"), "--size", "200x150",
                                                     "--threads", "2"}, options);
    EXPECT_EQ(r.status, 0) << r.errorText;
    // The carriage return brings the cursor back to the start of the line, so each new bar is
    // drawn over the last.
    EXPECT_NE(r.errorText.find("\r["), std::string::npos) << r.errorText;
    // The total follows from the picture size: tiles of 16 pixels a side give 13 across 200 and 10
    // down 150, both rounded up, which makes 130.
    EXPECT_NE(r.errorText.find("130/130 tiles 100%"), std::string::npos) << r.errorText;
    options.environment = {clockStepSetting(0)};
    const ProgramRun quick = run(MODELER_RAYTRACE_PATH, {dir.path("scene.ray"), "-o", dir.path("q.png"), "--size",
                                                         "200x150"}, options);
    EXPECT_EQ(quick.status, 0) << quick.errorText;
    EXPECT_EQ(quick.errorText, "");
}

struct BadRun {
    const char* name;
    std::vector<std::string> args;   // "SCENE" and "OUT" stand for paths in the test's folder
    std::string sceneText;           // written to SCENE when not empty
    // Also selects how the message is compared: 2 as a prefix, anything else as the whole text.
    int status;
    // For status 2, the start of the text after the program's name, and an empty string accepts
    // whatever follows the name. Otherwise the complete text without its final newline.
    std::string message;             // standard error, with SCENE and OUT replaced
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its output
// instead of the raw bytes of the struct.
void PrintTo(const BadRun& c, std::ostream* os) { *os << c.name; }

class RaytraceToolBadRun : public RaytraceTool, public ::testing::WithParamInterface<BadRun> {};

// The search goes on after the inserted text, so a replacement that itself contains `from` is not
// expanded again. `from` must not be empty, since it would match at every position and the loop
// would never end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST_P(RaytraceToolBadRun, SaysWhatIsWrongAndLeavesTheOutputAlone)
{
    const BadRun& c = GetParam();
    const std::string scene = dir.path("bad.ray"), out = dir.path("out.png");
    writeFile(scene, c.sceneText.empty() ? std::string(kScene) : c.sceneText);
    // Gives the output known contents beforehand, so that a failing run which truncates, replaces
    // or deletes the file is noticed.
    writeFile(out, "earlier picture");
    std::vector<std::string> args;
    // The placeholders may be part of a longer argument: OUT.d/x.png becomes out.png.d/x.png, in a
    // folder that does not exist, and SCENE.missing names a file that was never written.
    for (const std::string& a : c.args)
        args.push_back(replaceAll(replaceAll(a, "SCENE", scene), "OUT", out));
    const ProgramRun r = raytrace(args);
    EXPECT_EQ(r.status, c.status);
    // rfind with position 0 can match at the very start alone, so this is a prefix test and the
    // tool may print more after the message.
    if (c.status == 2)
        EXPECT_EQ(r.errorText.rfind("modeler-raytrace: " + c.message, 0), 0u) << r.errorText;
    else
        EXPECT_EQ(r.errorText, replaceAll(replaceAll(c.message, "SCENE", scene), "OUT", out) + "\n");
    EXPECT_EQ(readFile(out), "earlier picture");
    // The three are scene.ray from SetUp, and bad.ray and out.png from this test.
    EXPECT_EQ(listFolder(dir.dir()).size(), 3u) << "a temporary file was left behind";
}

// An empty scene text means kScene, so EmptyFile uses a single space, which puts the end of file
// at column 2. HugeFaceCount has one point, so 0 is the sole valid index, and its number, too
// large for a 64-bit integer, must be reported as written.
INSTANTIATE_TEST_SUITE_P(Table, RaytraceToolBadRun, ::testing::Values(
    BadRun{"EmptyFile", {"SCENE", "-o", "OUT"}, " ", 1, "SCENE:1:2: expected 'SBT-raytracer' or 'Qel-raytracer', found end of file"},
    BadRun{"Truncated", {"SCENE", "-o", "OUT"}, std::string(kScene).substr(0, 200), 1,
           "SCENE:4:60: expected ',', found end of file"},
    BadRun{"UnknownKeyword", {"SCENE", "-o", "OUT"}, std::string(kScene) + "spot_light {}", 1,
           "SCENE:6:1: expected a camera, a light, a material or a shape, found 'spot_light'"},
    BadRun{"HugeFaceCount", {"SCENE", "-o", "OUT"},
           "Qel-raytracer 1.0 camera { fov=40; position=(0,0,0); direction=(0,0,-1); }\n"
           "transform((1,0,0,0),(0,1,0,0),(0,0,1,0),(0,0,0,1),polymesh { points=((0,0,0)); faces=((0,0,99999999999999999999)",
           1, "SCENE:2:92: expected a point index from 0 to 0, found '99999999999999999999'"},
    BadRun{"NoSceneFile", {"SCENE.missing", "-o", "OUT"}, "", 1,
           "SCENE.missing: cannot read: No such file or directory"},
    BadRun{"OutputFolderMissing", {"SCENE", "-o", "OUT.d/x.png"}, "", 1,
           "modeler-raytrace: output folder 'OUT.d' does not exist"},
    BadRun{"NoOutput", {"SCENE"}, "", 2, "-o OUT.png or OUT.bmp is required"},
    BadRun{"OtherExtension", {"SCENE", "-o", "x.jpg"}, "", 2, "-o: 'x.jpg' must end in .png or .bmp"},
    BadRun{"SamplesZero", {"SCENE", "-o", "OUT", "--samples", "0"}, "", 2, "--samples: 0 is out of range"},
    BadRun{"ThreadsNegative", {"SCENE", "-o", "OUT", "--threads", "-1"}, "", 2, "--threads: -1 is out of range"},
    BadRun{"BadSize", {"SCENE", "-o", "OUT", "--size", "0x10"}, "", 2, "--size: '0x10' is not WIDTHxHEIGHT"},
    BadRun{"BadCamera", {"SCENE", "-o", "OUT", "--camera", "top"}, "", 2, "--camera: 'top' is neither file nor view"},
    BadRun{"UnknownOption", {"SCENE", "-o", "OUT", "--fast"}, "", 2, ""},
    BadRun{"NoScene", {"-o", "OUT"}, "", 2, ""}));

TEST(RaytraceToolInfo, HelpAndVersionSucceed)
{
    const ProgramRun help = run(MODELER_RAYTRACE_PATH, {"--help"});
    EXPECT_EQ(help.status, 0);
    const ProgramRun version = run(MODELER_RAYTRACE_PATH, {"--version"});
    EXPECT_EQ(version.status, 0);
}

// modeler-render --raytrace over a flight range: worker processes change
// no byte of the frames or the contact sheet; misuse is a usage error.
TEST(RenderToolRaytrace, RangeWithWorkersGivesTheSameFiles)
{
    TempDir one, two;
    for (const TempDir* d : {&one, &two}) {
        const ProgramRun r = run(MODELER_RENDER_PATH, {"--raytrace", "--samples", "2", "--fly", "30", "--frames", "4",
                                                      "--size", "60x45", "--jobs", d == &one ? "1" : "2",
                                                      "-o", d->path("f%03d.png"), "--contact-sheet", d->path("s.png")});
        ASSERT_EQ(r.status, 0) << r.errorText;
    }
    const std::vector<std::string> names = listOutputs(one.dir());
    // Four frames and the contact sheet.
    ASSERT_EQ(names.size(), 5u);
    for (const std::string& name : names)
        EXPECT_EQ(readFile(one.path(name)), readFile(two.path(name))) << name;
}

TEST(RenderToolRaytrace, RefusesWhatItCannotTrace)
{
    // Two cases leave out --raytrace, because --samples is checked for ordinary pictures too. The
    // size limit is tested just past its edge: 1024 x 16 is exactly 16384, while 1025 x 16 is
    // 16400.
    const struct { std::vector<std::string> args; const char* message; } kCases[] = {
        {{"--samples", "2", "-o", "/tmp/x.ray"},
         "modeler-render: --samples smooths pictures: give a .bmp, .png or video -o, or --contact-sheet\n"},
        {{"--samples", "16", "--size", "1025x100", "-o", "/tmp/x.png"},
         "modeler-render: --samples 16: 1025x100 pictures would be drawn at 16400x1600, more than 16384 a side; "
         "use fewer samples\n"},
        {{"--raytrace", "-o", "/tmp/x.ray"}, "modeler-render: --raytrace makes pictures: -o must be a .bmp or .png file\n"},
        {{"--raytrace", "--mode", "flat", "-o", "/tmp/x.png"},
         "modeler-render: --raytrace traces the normal picture; --mode must be normal\n"},
        {{"--raytrace", "--samples", "17", "-o", "/tmp/x.png"}, "modeler-render: --samples: 17 is out of range (1 to 16)\n"},
    };
    for (const auto& c : kCases) {
        const ProgramRun r = run(MODELER_RENDER_PATH, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errorText, c.message);
    }
}

}  // namespace
