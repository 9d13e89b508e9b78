// The headless renderer, run as a subprocess with DISPLAY unset: its flight
// matches the scripts frame by frame, worker processes change no byte, its
// single images equal the modeler's saves, PNG and BMP hold the same pixels,
// and bad input gives one clear message, the right status and no file.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include "app/ModelerApplication.h"
#include "creature/CreatureView.h"
#include "draw/DrawSettings.h"
#include "draw/RayFile.h"
#include "io/Bmp.h"
#include "io/FrameCapture.h"
#include "io/PositionFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <png.h>
#include <unistd.h>

namespace {

// Runs the renderer from the repository top (the test's working folder, for
// Textures/grass.bmp) with DISPLAY removed; standard error is collected.
ProgramRun runTool(const std::vector<std::string>& args, const ProgramOptions& options = ProgramOptions())
{
    return runProgram(MODELER_RENDER_PATH, args, options);
}

// A PNG decoded with libpng into the capture layout (bottom row first), so
// it compares directly with readBmp's buffer.
bool readPngBottomUp(const std::string& path, int& width, int& height, std::vector<unsigned char>& rgb)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    width = int(image.width);
    height = int(image.height);
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    const int stride = -int(PNG_IMAGE_ROW_STRIDE(image));   // negative: last row first
    return png_image_finish_read(&image, nullptr, rgb.data(), stride, nullptr) != 0;
}

std::vector<unsigned char> readBmpPixels(const std::string& path, int& width, int& height)
{
    unsigned char* pixels = readBmp(path.c_str(), width, height);
    std::vector<unsigned char> copy;
    if (pixels != nullptr)
        copy.assign(pixels, pixels + std::size_t(width) * std::size_t(height) * 3);
    std::free(pixels);
    return copy;
}

std::string cameraAndControlsText(ModelerView* view)
{
    const Camera& camera = *view->camera;
    CameraPose pose;
    pose.elevation = camera.getElevation();
    pose.azimuth = camera.getAzimuth();
    pose.dolly = camera.getDolly();
    pose.twist = camera.getTwist();
    pose.lookAt[0] = camera.getLookAt().x;
    pose.lookAt[1] = camera.getLookAt().y;
    pose.lookAt[2] = camera.getLookAt().z;
    std::vector<double> values;
    for (int i = 0; i < NUM_CONTROLS; ++i)
        values.push_back(ModelerApplication::instance()->controlValue(i));
    return formatPositionFile(pose, values);
}

std::string frameName(const TempDir& dir, const char* stem, int frame, const char* extension)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%03d%s", stem, frame, extension);
    return dir.path(name);
}

// Control value `index` as written in a position file.
double valueIn(const std::string& positionText, int index)
{
    const std::vector<std::string> lines = splitLines(positionText);
    return std::atof(lines.at(std::size_t(index) + 1).substr(lines[std::size_t(index) + 1].find(' ')).c_str());
}

}  // namespace

// ---------------------------------------------------------------------------
// The flight from rest: the tool's position file after each of the 189
// draws equals the state the modeler's own draws leave, frame by frame.

using RenderToolFlight = CreatureTest;

TEST_F(RenderToolFlight, ReproducesTheModelersFlightFrameByFrame)
{
    TempDir out;
    const ProgramRun run = runTool({"--fly", "0", "--frames", "189", "--quiet", "-o", out.path("fly%03d.pos")});
    ASSERT_EQ(run.status, 0) << run.errorText;
    EXPECT_EQ(run.errorText, "");   // --quiet: not even the progress lines

    // In process: what the modeler's timer does, one draw per frame.
    ModelerApplication::instance()->setAnimating(true);
    setValue(ANIMATE_FLY, 0);
    for (int frame = 0; frame < 189; ++frame) {
        view->draw();
        ASSERT_EQ(readFile(frameName(out, "fly", frame, ".pos")), cameraAndControlsText(view))
            << "fly frame " << frame;
    }

    // Landmarks of the flight: still on the ground after the crouch, up by
    // frame 89, highest at 135, down again at the end with the legs lowered.
    EXPECT_DOUBLE_EQ(valueIn(readFile(frameName(out, "fly", 85, ".pos")), YPOS), 0.0);
    EXPECT_DOUBLE_EQ(valueIn(readFile(frameName(out, "fly", 89, ".pos")), YPOS), 2.0);
    EXPECT_DOUBLE_EQ(valueIn(readFile(frameName(out, "fly", 135, ".pos")), YPOS), 4.625);
    double previousHeight = 4.2;   // after frame 172
    for (int frame = 173; frame <= 187; ++frame) {
        const std::string text = readFile(frameName(out, "fly", frame, ".pos"));
        EXPECT_LT(valueIn(text, YPOS), previousHeight) << "landing frame " << frame;
        previousHeight = valueIn(text, YPOS);
    }
    const std::string landed = readFile(frameName(out, "fly", 188, ".pos"));
    EXPECT_NEAR(valueIn(landed, YPOS), 0.0, 1e-6);
    EXPECT_DOUBLE_EQ(valueIn(landed, LOWER_LEFT_LEG), 90.0);
    EXPECT_DOUBLE_EQ(valueIn(landed, ANIMATE_FLY), 0.0);   // wrapped round for the next flight
}

// ---------------------------------------------------------------------------
// Worker processes: the same files, byte for byte, as one process. The range
// crosses the take-off, where each frame's height builds on the one before.

struct JobsCase {
    const char* extension;
    const char* mode;
};

void PrintTo(const JobsCase& c, std::ostream* os)
{
    *os << c.extension << " " << c.mode;
}

class RenderToolJobs : public ::testing::TestWithParam<JobsCase> {};

TEST_P(RenderToolJobs, TwoWorkersWriteTheSameBytesAsOne)
{
    const JobsCase& c = GetParam();
    TempDir one, two;
    const std::string pattern = std::string("f%03d") + c.extension;
    for (const TempDir* dir : {&one, &two}) {
        const ProgramRun run = runTool({"--fly", "80", "--frames", "30", "--size", "170x148",
                                       "--mode", c.mode, "--jobs", dir == &one ? "1" : "2",
                                       "-o", dir->path(pattern), "--contact-sheet", dir->path("sheet.png"),
                                       "--every", "4"});
        ASSERT_EQ(run.status, 0) << run.errorText;
    }
    const std::vector<std::string> names = listOutputs(one.dir());
    ASSERT_EQ(names.size(), 31u);   // 30 frames and the sheet
    for (const std::string& name : names)
        ASSERT_FALSE(readFile(one.path(name)).empty()) << name;
    expectSameFiles(one.dir(), two.dir());   // --jobs 1 against --jobs 2
}

INSTANTIATE_TEST_SUITE_P(Outputs, RenderToolJobs,
                         ::testing::Values(JobsCase{".png", "normal"}, JobsCase{".bmp", "wireframe"},
                                           JobsCase{".pos", "flat"}),
                         [](const ::testing::TestParamInfo<JobsCase>& info) {
                             return std::string(info.param.extension + 1) + "_" + info.param.mode;
                         });

// ---------------------------------------------------------------------------
// Single images are the modeler's saves: after File > Open Position File the
// modeler redraws, and File > Save Bitmap File draws once more and reads the
// back buffer; File > Save Raytracer File is open, one draw, close.

class RenderToolSingle : public CreatureTest {
protected:
    void SetUp() override
    {
        CreatureTest::SetUp();
        resetGroundTexture();   // this test's context has no texture of an earlier one
        // Turned camera, a walk frame the walk script re-poses on opening,
        // and coloured light.
        writeFile(in.path("pose.pos"),
                  "0.5 2.5 -24 0.1 0.3 0.2 -0.4\n22 45\n9 70\n24 1\n25 0.6\n26 0.3\n");
    }
    void openPoseInProcess()
    {
        std::ifstream file(in.path("pose.pos"));
        PositionData data;
        ASSERT_TRUE(readPosition(file, NUM_CONTROLS, data));
        view->camera->setElevation(data.camera.elevation);
        view->camera->setAzimuth(data.camera.azimuth);
        view->camera->setDolly(data.camera.dolly);
        view->camera->setTwist(data.camera.twist);
        view->camera->setLookAt(Vec3f(data.camera.lookAt[0], data.camera.lookAt[1], data.camera.lookAt[2]));
        for (const auto& pair : data.controls)
            setValue(int(pair.first), pair.second);
        view->draw();   // the redraw that opening asks for
    }
    TempDir in, out;
};

TEST_F(RenderToolSingle, BitmapEqualsTheModelersCapture)
{
    const ProgramRun run = runTool({"--pos", in.path("pose.pos"), "-o", out.path("pose.bmp")});
    ASSERT_EQ(run.status, 0) << run.errorText;

    openPoseInProcess();
    view->draw();
    const std::vector<unsigned char> expected = readBackBuffer(340, 296);
    int width = 0, height = 0;
    const std::vector<unsigned char> written = readBmpPixels(out.path("pose.bmp"), width, height);
    ASSERT_EQ(width, 340);
    ASSERT_EQ(height, 296);
    EXPECT_TRUE(written == expected);
}

TEST_F(RenderToolSingle, RayFileEqualsTheModelersExport)
{
    const ProgramRun run = runTool({"--pos", in.path("pose.pos"), "--quality", "low", "-o", out.path("pose.ray")});
    ASSERT_EQ(run.status, 0) << run.errorText;

    setQuality(LOW);
    openPoseInProcess();
    ASSERT_TRUE(openRayFile(out.path("modeler.ray").c_str()));
    view->draw();
    ASSERT_TRUE(closeRayFile());
    const std::string expected = readFile(out.path("modeler.ray"));
    ASSERT_GT(expected.size(), 1000u);
    EXPECT_EQ(readFile(out.path("pose.ray")), expected);
}

// PNG (decoded by libpng) and BMP (decoded by readBmp) hold the same pixels.
TEST(RenderToolPng, DecodesToTheBitmapsPixels)
{
    TempDir out;
    for (const char* name : {"walk.png", "walk.bmp"}) {
        const ProgramRun run = runTool({"--walk", "40", "--size", "201x123", "--quality", "high", "-o", out.path(name)});
        ASSERT_EQ(run.status, 0) << run.errorText;
    }
    int pngWidth = 0, pngHeight = 0, bmpWidth = 0, bmpHeight = 0;
    std::vector<unsigned char> png;
    ASSERT_TRUE(readPngBottomUp(out.path("walk.png"), pngWidth, pngHeight, png));
    const std::vector<unsigned char> bmp = readBmpPixels(out.path("walk.bmp"), bmpWidth, bmpHeight);
    EXPECT_EQ(pngWidth, 201);   // odd width: BMP rows are padded, PNG rows are not
    EXPECT_EQ(pngHeight, 123);
    EXPECT_EQ(bmpWidth, 201);
    ASSERT_EQ(bmp.size(), png.size());
    EXPECT_TRUE(png == bmp);
}

// The contact sheet holds every k-th frame, left to right and top to bottom,
// each tile the frame's own picture apart from its number label.
TEST(RenderToolContactSheet, HoldsEveryKthFrameInOrder)
{
    TempDir out;
    const ProgramRun run = runTool({"--fly", "100", "--frames", "10", "--every", "3", "--size", "60x40",
                                   "-o", out.path("f%03d.png"), "--contact-sheet", out.path("sheet.png")});
    ASSERT_EQ(run.status, 0) << run.errorText;

    const int gap = 4, tileW = 60, tileH = 40;
    int width = 0, height = 0;
    std::vector<unsigned char> sheet;
    ASSERT_TRUE(readPngBottomUp(out.path("sheet.png"), width, height, sheet));
    ASSERT_EQ(width, gap + 2 * (tileW + gap));    // frames 100, 103, 106, 109: two by two
    ASSERT_EQ(height, gap + 2 * (tileH + gap));

    const int frames[4] = {100, 103, 106, 109};
    for (int t = 0; t < 4; ++t) {
        int w = 0, h = 0;
        std::vector<unsigned char> frame;
        ASSERT_TRUE(readPngBottomUp(frameName(out, "f", frames[t], ".png"), w, h, frame));
        const int left = gap + (t % 2) * (tileW + gap);
        const int top = gap + (t / 2) * (tileH + gap);
        int differing = 0;
        for (int y = 0; y < tileH; ++y) {           // y counted from the tile's top
            for (int x = 0; x < tileW; ++x) {
                if (y < 8 && x < 16)
                    continue;                          // the frame number's label
                const unsigned char* a = &frame[(std::size_t(tileH - 1 - y) * tileW + x) * 3];
                const unsigned char* b = &sheet[(std::size_t(height - 1 - top - y) * width + left + x) * 3];
                differing += std::memcmp(a, b, 3) != 0;
            }
        }
        EXPECT_EQ(differing, 0) << "tile " << t << " (frame " << frames[t] << ")";
    }
}

// ---------------------------------------------------------------------------
// Progress: a bar on a terminal (lines in a log and --quiet are checked by
// tool_console_test).

TEST(RenderToolProgress, DrawsABarOnATerminal)
{
    TempDir out;
    ProgramOptions options;
    options.onTerminal = true;
    options.environment = {clockStepSetting(1)};   // a second per reading: past the first second at once
    const ProgramRun run = runTool({"--fly", "0", "--frames", "30", "--size", "68x59", "--jobs", "2", "-o",
                                    out.path("f%03d.bmp")},
                                   options);
    ASSERT_EQ(run.status, 0) << run.errorText;
    EXPECT_NE(run.errorText.find("\r["), std::string::npos) << run.errorText;
    EXPECT_NE(run.errorText.find("30/30 frames 100%"), std::string::npos) << run.errorText;
    EXPECT_EQ(listOutputs(out.dir()).size(), 30u);
}

// ---------------------------------------------------------------------------
// Bad input: one line on stderr naming the culprit, the right status, and
// nothing written to the output folder.

struct BadInputCase {
    const char* name;
    std::vector<std::string> args;   // "@in/" and "@out/" stand for the two folders
    int status;
    const char* mentions;            // text the message must contain ("@in/" as above)
};

void PrintTo(const BadInputCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderToolBadInput : public ::testing::TestWithParam<BadInputCase> {
protected:
    std::string expand(const std::string& text) const
    {
        std::string result = text;
        for (const auto& [tag, dir] : {std::make_pair("@in/", &in), std::make_pair("@out/", &out)}) {
            std::string::size_type at;
            while ((at = result.find(tag)) != std::string::npos)
                result.replace(at, 4, dir->dir() + "/");
        }
        return result;
    }
    TempDir in, out;
};

TEST_P(RenderToolBadInput, SaysWhatIsWrongAndWritesNothing)
{
    const BadInputCase& c = GetParam();
    writeFile(in.path("garbage.pos"), "camera? no\n");
    writeFile(in.path("far.pos"), "0.2 3.14 -3e38 0 3e38 0 0\n");   // dolly and look-at at float's limit
    writeFile(in.path("cut0.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0", 18));   // a PNG cut short
    ASSERT_EQ(symlink((in.dir() + "/nowhere/s.png").c_str(), in.path("dangling.png").c_str()), 0);
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(expand(a));
    const ProgramRun run = runTool(args);
    EXPECT_EQ(run.status, c.status) << run.errorText;
    EXPECT_EQ(splitLines(run.errorText).size(), 1u) << run.errorText;
    EXPECT_NE(run.errorText.find(expand(c.mentions)), std::string::npos) << run.errorText;
    EXPECT_TRUE(listFolder(out.dir()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderToolBadInput,
    ::testing::Values(
        BadInputCase{"MissingPositionFile", {"--pos", "@in/none.pos", "-o", "@out/a.png"}, 1, "@in/none.pos"},
        BadInputCase{"PositionFileIsAFolder", {"--pos", "@in/", "-o", "@out/a.png"}, 1, "position file"},
        BadInputCase{"PositionFileWithoutCamera", {"--pos", "@in/garbage.pos", "-o", "@out/a.png"}, 1,
                     "@in/garbage.pos"},
        BadInputCase{"UnknownOption", {"--colour", "red", "-o", "@out/a.png"}, 2, "--colour"},
        BadInputCase{"ZeroSize", {"--size", "0x296", "-o", "@out/a.png"}, 2, "--size"},
        BadInputCase{"AbsurdSize", {"--size", "340x99999", "-o", "@out/a.png"}, 2, "340x99999"},
        BadInputCase{"VideoTooLargeForTheEncoder", {"--check", "--fly", "0", "--frames", "2", "--size", "16384x16384",
                                                    "-o", "@out/v.mp4"}, 2, "too large for a video"},
        BadInputCase{"NegativeSize", {"--size", "-340x296", "-o", "@out/a.png"}, 2, "--size"},
        BadInputCase{"BadMode", {"--mode", "shiny", "-o", "@out/a.png"}, 2, "shiny"},
        BadInputCase{"UnknownExtension", {"-o", "@out/a.jpg"}, 2, "a.jpg"},
        BadInputCase{"RangeWithoutNumberField", {"--fly", "0", "--frames", "5", "-o", "@out/fly.png"}, 2,
                     "number field"},
        BadInputCase{"PatternWithString", {"--fly", "0", "--frames", "5", "-o", "@out/%s%d.png"}, 2, "%s"},
        BadInputCase{"PatternWithWrite", {"--fly", "0", "--frames", "5", "-o", "@out/%n%d.png"}, 2, "%n"},
        BadInputCase{"PatternWithTwoFields", {"--fly", "0", "--frames", "5", "-o", "@out/%d-%d.png"}, 2,
                     "more than one"},
        BadInputCase{"FramesBeyondOneFlight", {"--fly", "0", "--frames", "190", "-o", "@out/%d.png"}, 2,
                     "--frames"},
        BadInputCase{"MissingOutputFolder", {"-o", "@out/no/such/a.png"}, 1, "@out/no/such"},
        BadInputCase{"MissingOutputFolderOfARange",
                     {"--fly", "3", "--frames", "4", "-o", "@out/gone/f%d.bmp"}, 1, "@out/gone"},
        BadInputCase{"MissingContactSheetFolder",
                     {"--fly", "3", "--frames", "4", "-o", "@out/f%d.bmp", "--contact-sheet", "@out/x/s.png"},
                     1, "@out/x"},
        BadInputCase{"PositionFileReason", {"--pos", "@in/none.pos", "-o", "@out/a.png"}, 1,
                     "No such file or directory"},
        BadInputCase{"KeyedSheetFromFramesWithoutNumberField",
                     {"--keys", "examples/keys/wave.keys", "--contact-sheet", "@out/s.png", "--from", "@in/f.png"},
                     2, "number field"},
        BadInputCase{"TurntableSheetFromFramesWithoutNumberField",
                     {"--turntable", "4", "--contact-sheet", "@out/s.png", "--from", "@in/f.png"}, 2,
                     "number field"},
        BadInputCase{"SheetNamedLikeAFrame",
                     {"--fly", "0", "--frames", "3", "-o", "@out/f%d.png", "--contact-sheet", "@out/f1.png"}, 2,
                     "'@out/f1.png' is also the name"},
        BadInputCase{"SheetNamedLikeAnObjTexture",
                     {"--fly", "0", "--frames", "3", "-o", "@out/f%d.obj", "--contact-sheet", "@out/f2-ground.png"},
                     2, "also the name"},
        BadInputCase{"UnwritableSheetBeforeAnyFrame",
                     {"--fly", "0", "--frames", "3", "-o", "@out/f%d.png", "--contact-sheet", "@in/dangling.png"},
                     1, "No such file or directory"},
        BadInputCase{"RayFarOut", {"--pos", "@in/far.pos", "-o", "@out/a.ray"}, 1, "overflow"},
        BadInputCase{"RaytraceFarOut", {"--raytrace", "--pos", "@in/far.pos", "-o", "@out/a.png"}, 1, "overflow"},
        BadInputCase{"RayRangeFarOut", {"--pos", "@in/far.pos", "--fly", "0", "--frames", "2", "-o", "@out/f%d.ray"},
                     1, "overflow"},
        BadInputCase{"RaytraceMesh", {"--raytrace", "-o", "@out/a.glb"}, 2, "--raytrace"},
        BadInputCase{"JobsWithOnePicture", {"--jobs", "2", "-o", "@out/a.png"}, 2, "--jobs"},
        BadInputCase{"OutputFolderIsAFile", {"-o", "@in/garbage.pos/a.png"}, 1,
                     "'@in/garbage.pos' is a file, not a folder"},
        BadInputCase{"SetSuggestsTheNearestControl", {"--set", "wave leftarm=20", "-o", "@out/a.png"}, 2,
                     "did you mean 'Wave Left Arm'?"},
        BadInputCase{"FromWithNeitherSheetNorVideo", {"--fly", "0", "--frames", "3", "--from", "@in/f%d.png"}, 2,
                     "--from needs --contact-sheet FILE or a video -o"},
        BadInputCase{"VideoFromFramesWithAGap",
                     {"--fly", "0", "--frames", "3", "--from", "@in/f%d.png", "-o", "@out/v.mp4"}, 1,
                     "frame 0 '@in/f0.png'"},
        BadInputCase{"VideoFromFramesWithAMissingFrameSaysWhy",
                     {"--fly", "0", "--frames", "3", "--from", "@in/g%d.png", "-o", "@out/v.mp4"}, 1,
                     "cannot open it: No such file or directory"},
        BadInputCase{"VideoFromACutFrameSaysWhy",
                     {"--fly", "0", "--frames", "1", "--from", "@in/cut%d.png", "-o", "@out/v.mp4"}, 1,
                     "'@in/cut0.png': cut short: the file ends before the picture does"},
        BadInputCase{"CheckRefusesAsTheRunWould", {"--check", "--quality", "hi", "-o", "@out/a.png"}, 2, "hi"},
        BadInputCase{"CheckFindsAMissingInput", {"--check", "--pos", "@in/none.pos", "-o", "@out/a.png"}, 1,
                     "@in/none.pos"}),
    [](const ::testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.name); });

// A write that fails half way (the file size limit) leaves neither the PNG
// nor its temporary file behind, and says which file.
TEST(RenderToolWriteFailure, LeavesNoHalfWrittenFile)
{
    TempDir out;
    ProgramOptions options;
    options.fileSizeLimit = 4096;   // well below the picture's size
    const ProgramRun run = runTool({"--quality", "high", "-o", out.path("big.png")}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errorText.find(out.path("big.png")), std::string::npos) << run.errorText;
    EXPECT_TRUE(listFolder(out.dir()).empty());
}

// Every output keeps the system's reason for a failed write: a BMP or a
// .ray cut off by the file size limit, a .ray whose name leads nowhere.
TEST(RenderToolWriteFailure, KeepsTheSystemsReason)
{
    TempDir out;
    ASSERT_EQ(symlink((out.dir() + "/nowhere/a.ray").c_str(), out.path("dangling.ray").c_str()), 0);
    const struct {
        const char* output;
        long fileSizeLimit;
        const char* reason;
    } table[] = {
        {"big.bmp", 4096, "File too large"},
        {"big.ray", 4096, "File too large"},
        {"dangling.ray", -1, "No such file or directory"},
    };
    for (const auto& row : table) {
        ProgramOptions options;
        options.fileSizeLimit = row.fileSizeLimit;
        const ProgramRun run = runTool({"-o", out.path(row.output)}, options);
        EXPECT_EQ(run.status, 1) << row.output;
        EXPECT_NE(run.errorText.find(row.reason), std::string::npos) << run.errorText;
        EXPECT_EQ(splitLines(run.errorText).size(), 1u) << run.errorText;
    }
    EXPECT_EQ(listFolder(out.dir()), std::vector<std::string>{"dangling.ray"});
}

// The menu command's warning about the ray format is not the tool's: a
// range of .ray files prints nothing, and --every near the largest integer
// makes a one-tile sheet.
TEST(RenderToolRange, RayFramesPrintNoWarningAndAnyEveryWorks)
{
    TempDir out;
    const ProgramRun rays = runTool({"--fly", "0", "--frames", "3", "-q", "-o", out.path("f%d.ray")});
    ASSERT_EQ(rays.status, 0) << rays.errorText;
    EXPECT_EQ(rays.errorText, "");
    const ProgramRun sheet = runTool({"--fly", "0", "--frames", "3", "--size", "40x30", "--contact-sheet",
                                      out.path("s.png"), "--every", "2147483647"});
    ASSERT_EQ(sheet.status, 0) << sheet.errorText;
    EXPECT_TRUE(fileExists(out.path("s.png")));
}

// Workers started by a tool whose parent ignored SIGCHLD: a failing worker
// still fails the run (its status must not be lost to the ignored signal,
// where waitpid fails and nothing is known), and a good range still succeeds.
struct WorkerStatusCase {
    const char* name;
    bool ignoreChildren;
    long fileSizeLimit;   // -1: none; small: every worker's write fails
    int status;
};

void PrintTo(const WorkerStatusCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderToolWorkerStatus : public ::testing::TestWithParam<WorkerStatusCase> {};

TEST_P(RenderToolWorkerStatus, ExitStatusFollowsTheWorkers)
{
    const WorkerStatusCase& c = GetParam();
    TempDir out;
    ProgramOptions options;
    options.ignoreChildren = c.ignoreChildren;
    options.fileSizeLimit = c.fileSizeLimit;
    const ProgramRun run = runTool({"--fly", "0", "--frames", "4", "--jobs", "2", "-o", out.path("f%d.png")}, options);
    EXPECT_EQ(run.status, c.status) << run.errorText;
    if (c.status == 0) {
        EXPECT_EQ(listOutputs(out.dir()).size(), 4u);
    } else {
        EXPECT_NE(run.errorText.find("cannot write"), std::string::npos) << run.errorText;
        EXPECT_TRUE(listFolder(out.dir()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderToolWorkerStatus,
    ::testing::Values(WorkerStatusCase{"FailingWorkers", false, 4096, 1},
                      WorkerStatusCase{"FailingWorkersWithSigchldIgnored", true, 4096, 1},
                      WorkerStatusCase{"GoodWorkersWithSigchldIgnored", true, -1, 0}),
    [](const ::testing::TestParamInfo<WorkerStatusCase>& info) { return std::string(info.param.name); });

// --check: the line a run would write, exit 0, nothing drawn or written, and
// a missing output folder named rather than refused.
struct CheckCase {
    const char* name;
    std::vector<std::string> args;   // "@out/" stands for the output folder
    const char* says;                // the line on standard output ("@out/" as above)
};

void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(RenderCheck, SaysWhatTheRunWouldWriteAndWritesNothing)
{
    const CheckCase& c = GetParam();
    TempDir out;
    const auto expand = [&out](std::string text) {
        for (std::string::size_type at; (at = text.find("@out/")) != std::string::npos;)
            text.replace(at, 5, out.dir() + "/");
        return text;
    };
    std::string command = std::string(MODELER_RENDER_PATH) + " --check";
    for (const std::string& a : c.args)
        command += " '" + expand(a) + "'";
    std::string said;
    int status = -1;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            said.append(buffer, got);
        status = pclose(pipe);
    }
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "modeler-render --check: would write " + expand(c.says) + "\n");
    EXPECT_TRUE(listFolder(out.dir()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderCheck,
    ::testing::Values(
        CheckCase{"Picture", {"--size", "64x48", "-o", "@out/a.png"}, "a PNG file '@out/a.png' (64x48)"},
        CheckCase{"RangeIntoAFolderToMake", {"--fly", "0", "--frames", "189", "-o", "@out/f/fly%03d.bmp"},
                  "189 BMP frames, '@out/f/fly000.bmp' to '@out/f/fly188.bmp' (340x296); the output folder "
                  "'@out/f' does not exist yet: make it before the run"},
        CheckCase{"LeadingZerosAreDecimal", {"--fly", "010", "--frames", "08", "-o", "@out/f%03d.png"},
                  "8 PNG frames, '@out/f010.png' to '@out/f017.png' (340x296)"},
        CheckCase{"Shard", {"--walk", "10", "--frames", "40", "--shard", "3/4", "-o", "@out/w%03d.ray"},
                  "10 ray scene frames, '@out/w040.ray' to '@out/w049.ray' (340x296; shard 3/4 of 40 frames)"},
        CheckCase{"VideoAndSheet",
                  {"--keys", "examples/keys/wave.keys", "-o", "@out/w.mp4", "--contact-sheet", "@out/s.png"},
                  "an MP4 video of 25 frames at 40 fps, '@out/w.mp4' (340x296), and a contact sheet '@out/s.png' "
                  "of 13 tiles"},
        CheckCase{"AnimatedGltf", {"--turntable", "8", "--fps", "10", "-o", "@out/t.glb"},
                  "an animated GLB of 8 frames at 10 fps, '@out/t.glb'"},
        CheckCase{"VideoFromFrames", {"--fly", "0", "--frames", "5", "--from", "@out/f%d.png", "-o", "@out/v.gif"},
                  "a GIF video of 5 frames at 40 fps, '@out/v.gif', from '@out/f0.png' to '@out/f4.png' (0 of its "
                  "5 frames on disk now)"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });
