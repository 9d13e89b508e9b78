// Videos and transparent pictures of the headless renderer, run as a
// subprocess: ffprobe counts the frames a video really holds, its rate and
// size; every decoded frame is close to the PNG of the same frame and closer
// to it than to its neighbours'; a killed or failing encode leaves nothing;
// bad combinations are usage errors that write nothing. A transparent PNG's
// alpha is 0 exactly where the opaque picture is background.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include "io/Png.h"
#include "video/VideoFile.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <cstdio>
#include <dirent.h>
#include <png.h>
#include <thread>
#include <unistd.h>

namespace {

ProgramRun runTool(const std::vector<std::string>& args, const ProgramOptions& options = ProgramOptions())
{
    return runProgram(MODELER_RENDER_PATH, args, options);
}

// Standard output of a shell command.
std::string commandOutput(const std::string& command)
{
    std::string text;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, got);
        pclose(pipe);
    }
    return text;
}

// "key=value" from ffprobe's default output, or "" when absent.
std::string probeValue(const std::string& probe, const std::string& key)
{
    for (const std::string& line : splitLines(probe))
        if (line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    return "";
}

double psnr(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse == 0 ? 100.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::vector<unsigned char> readRgb(const std::string& path, int width, int height)
{
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    std::string error;
    EXPECT_TRUE(readPng(path.c_str(), w, h, rgb, &error)) << path << ": " << error;
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    return rgb;
}

std::string numbered(const TempDir& dir, const char* stem, int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%03d.png", stem, number);
    return dir.path(name);
}

struct VideoCase {
    const char* name;
    const char* extension;
    std::vector<std::string> range;   // the range's options
    std::vector<int> frames;          // the frames' numbers in the PNG pattern, in order
    double fps;
    const char* fpsText;
    const char* rate;                 // ffprobe's r_frame_rate; GIF: none, its duration is checked
    double minimumPsnr;
    int jobs;
};

std::vector<int> flightFrames(int first, int count)
{
    std::vector<int> frames;
    for (int k = 0; k < count; ++k)
        frames.push_back((first + k) % 189);
    return frames;
}

std::vector<int> framesFrom(int first, int count)
{
    std::vector<int> frames;
    for (int k = 0; k < count; ++k)
        frames.push_back(first + k);
    return frames;
}

std::vector<int> firstFrames(int count)
{
    return framesFrom(0, count);
}

void PrintTo(const VideoCase& c, std::ostream* out)
{
    *out << c.name;
}

class VideoOutput : public ::testing::TestWithParam<VideoCase> {};

}  // namespace

// The flight slice ends with the flight's landing; the turntable turns
// far between frames; the walk range crosses frame 30, where the walk stops
// lifting the body; rates that are not whole hundredths test a GIF's timing.
INSTANTIATE_TEST_SUITE_P(
    RangesAndFormats, VideoOutput,
    ::testing::Values(
        VideoCase{"FlightMp4", "mp4", {"--fly", "177", "--frames", "12"}, flightFrames(177, 12), 40, "40", "40/1", 35, 1},
        VideoCase{"FlightWebm", "webm", {"--fly", "177", "--frames", "12"}, flightFrames(177, 12), 25, "25", "25/1", 35, 2},
        VideoCase{"FlightGif", "gif", {"--fly", "177", "--frames", "12"}, flightFrames(177, 12), 30, "30", nullptr, 25, 1},
        VideoCase{"TurntableMp4", "mp4", {"--turntable", "9"}, firstFrames(9), 30, "30", "30/1", 35, 2},
        VideoCase{"TurntableWebm", "webm", {"--turntable", "9"}, firstFrames(9), 40, "40", "40/1", 35, 1},
        VideoCase{"TurntableGif", "gif", {"--turntable", "9"}, firstFrames(9), 40, "40", nullptr, 25, 2},
        VideoCase{"WalkMp4", "mp4", {"--walk", "26", "--frames", "10"}, framesFrom(26, 10), 40, "40", "40/1", 35, 2},
        VideoCase{"WalkGif", "gif", {"--walk", "26", "--frames", "10"}, framesFrom(26, 10), 25, "25", nullptr, 25, 1}),
    [](const ::testing::TestParamInfo<VideoCase>& info) { return std::string(info.param.name); });

TEST_P(VideoOutput, HoldsEveryFrameAtItsRateAndCloseToItsPicture)
{
    const VideoCase& c = GetParam();
    const int count = int(c.frames.size());
    const int width = 200, height = 150;
    TempDir dir;
    std::vector<std::string> common = c.range;
    common.insert(common.end(), {"--size", "200x150", "--jobs", std::to_string(c.jobs)});

    std::vector<std::string> pictures = common;
    pictures.insert(pictures.end(), {"-o", dir.path("f%03d.png")});
    ProgramRun run = runTool(pictures);
    ASSERT_EQ(run.status, 0) << run.errorText;
    const std::string video = dir.path(std::string("range.") + c.extension);
    std::vector<std::string> videoArgs = common;
    videoArgs.insert(videoArgs.end(), {"-o", video, "--fps", c.fpsText});
    run = runTool(videoArgs);
    ASSERT_EQ(run.status, 0) << run.errorText;

    const std::string probe = commandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                            "stream=nb_read_frames,r_frame_rate,width,height:format=duration '"
                                            + video + "'");
    EXPECT_EQ(probeValue(probe, "nb_read_frames"), std::to_string(count)) << probe;
    EXPECT_EQ(probeValue(probe, "width"), std::to_string(width)) << probe;
    EXPECT_EQ(probeValue(probe, "height"), std::to_string(height)) << probe;
    if (c.rate != nullptr) {
        EXPECT_EQ(probeValue(probe, "r_frame_rate"), c.rate) << probe;
    }
    // A GIF's delays are whole hundredths: its length is count / fps rounded to one.
    const double duration = std::atof(probeValue(probe, "duration").c_str());
    EXPECT_NEAR(duration, count / c.fps, c.rate != nullptr ? 1e-3 : 0.005 + 1e-6) << probe;

    // Every frame as decoded, none duplicated or dropped.
    const std::string decode = "ffmpeg -v error -i '" + video + "' -vsync passthrough -pix_fmt rgb24 -start_number 0 '"
                               + dir.path("d%03d.png") + "'";
    ASSERT_EQ(std::system(decode.c_str()), 0) << decode;
    ASSERT_FALSE(fileExists(numbered(dir, "d", count)));
    std::vector<std::vector<unsigned char>> originals, decoded;
    for (int k = 0; k < count; ++k) {
        originals.push_back(readRgb(numbered(dir, "f", c.frames[std::size_t(k)]), width, height));
        decoded.push_back(readRgb(numbered(dir, "d", k), width, height));
    }
    int distinctNeighbours = 0;
    for (int k = 0; k < count; ++k) {
        const double own = psnr(decoded[std::size_t(k)], originals[std::size_t(k)]);
        EXPECT_GE(own, c.minimumPsnr) << "frame " << k;
        for (int neighbour : {k - 1, k + 1})
            // (The flight's last two frames show the landed creature: the same picture.)
            if (neighbour >= 0 && neighbour < count && originals[std::size_t(neighbour)] != originals[std::size_t(k)]) {
                ++distinctNeighbours;
                EXPECT_GT(own, psnr(decoded[std::size_t(k)], originals[std::size_t(neighbour)]))
                    << "frame " << k << " is as close to frame " << neighbour;
            }
    }
    EXPECT_GE(distinctNeighbours, count);   // most frames were held to their neighbours
}

namespace {

// Whether a process has a file open in `dir` (an unnamed temporary shows
// as "dir/#inode (deleted)").
bool hasFileOpenIn(pid_t pid, const std::string& dir)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* listing = opendir(fds.c_str());
    if (listing == nullptr)
        return false;
    bool found = false;
    while (dirent* entry = readdir(listing)) {
        char target[4096];
        const ssize_t length = readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, std::size_t(length)).compare(0, dir.size() + 1, dir + "/") == 0)
            found = true;
    }
    closedir(listing);
    return found;
}

struct KillCase {
    int signal;
    const char* jobs;
    const char* extension;
};

void PrintTo(const KillCase& c, std::ostream* out)
{
    *out << strsignal(c.signal) << ", --jobs " << c.jobs << ", ." << c.extension;
}

class KilledEncode : public ::testing::TestWithParam<KillCase> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Signals, KilledEncode,
                         ::testing::Values(KillCase{SIGKILL, "1", "mp4"}, KillCase{SIGKILL, "2", "webm"},
                                           KillCase{SIGTERM, "1", "gif"}, KillCase{SIGTERM, "2", "mp4"},
                                           KillCase{SIGPIPE, "2", "mp4"}, KillCase{SIGHUP, "1", "webm"},
                                           KillCase{SIGINT, "2", "gif"}));

// Killed mid-encode (the video's file open, the first frames in it, every
// drawing process held before its next), the run leaves neither the video
// nor a temporary beside it.
TEST_P(KilledEncode, LeavesNoFileAndNoTemporary)
{
    const KillCase& c = GetParam();
    TempDir dir, logs;
    const std::string video = dir.path(std::string("long.") + c.extension);
    ProgramOptions options;
    options.ownProcessGroup = true;
    options.environment = {holdSetting("frames", 40)};
    const pid_t pid = startProgram(MODELER_RENDER_PATH,
                                   {"--turntable", "200", "--size", "64x48", "--jobs", c.jobs, "-o", video},
                                   logs.path("stderr"), options);
    ASSERT_GT(pid, 0);
    const bool held = waitForText(pid, logs.path("stderr"), "held at frames:40", std::atoi(c.jobs))
                      && waitWhileRunning(pid, [&] { return hasFileOpenIn(pid, dir.dir()); });
    kill(-pid, c.signal);
    ASSERT_TRUE(held) << "the encode never started, or the run ended first: " << readFile(logs.path("stderr"));
    ASSERT_EQ(waitForProgram(pid), -c.signal) << "the run ended before it was killed";
    EXPECT_TRUE(listFolder(dir.dir()).empty()) << listFolder(dir.dir()).front();
}

// A write that fails part-way (the file-size limit) fails the run with a
// message naming the video and leaves nothing behind.
TEST(VideoWrite, FailingWriteLeavesNothing)
{
    for (const char* extension : {"mp4", "gif"}) {
        TempDir dir;
        const std::string video = dir.path(std::string("v.") + extension);
        ProgramOptions options;
        options.fileSizeLimit = 4096;
        const ProgramRun run = runTool({"--turntable", "20", "--size", "120x90", "-o", video}, options);
        EXPECT_EQ(run.status, 1) << run.errorText;
        EXPECT_NE(run.errorText.find("cannot write '" + video + "'"), std::string::npos) << run.errorText;
        EXPECT_TRUE(listFolder(dir.dir()).empty());
    }
}

// A range drawn by --jobs workers forks them after the video is opened:
// opening must start no thread (x264 and the GIF's filter graph start
// theirs), or a worker could be copied while one of them holds a lock,
// and wait on it for ever. The encoder starts with the first frame.
TEST(VideoFileThreads, OpeningStartsNoThreadAndTheFirstFrameStartsTheEncoder)
{
    const auto threads = [] { return listFolder("/proc/self/task").size(); };
    for (const VideoFormat format : {VideoFormat::MP4, VideoFormat::WEBM, VideoFormat::GIF}) {
        TempDir dir;
        const std::string path = dir.path("v.video");
        const std::size_t before = threads();
        VideoFile video;
        std::string error;
        ASSERT_TRUE(video.open(format, path, 64, 48, 40, &error)) << error;
        EXPECT_EQ(threads(), before) << "format " << int(format);
        const std::vector<unsigned char> grey(64 * 48 * 3, 128);
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(video.addFrame(grey.data(), &error)) << error;
        ASSERT_TRUE(video.finish(&error)) << error;
        const std::string probe = commandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                                "stream=nb_read_frames '" + path + "'");
        EXPECT_EQ(probeValue(probe, "nb_read_frames"), "3") << "format " << int(format) << "\n" << probe;
    }
}

// Usage errors: exit 2 with a message naming the problem, nothing written.
TEST(VideoAndTransparentUsage, BadCombinationsWriteNothing)
{
    struct Bad {
        std::vector<std::string> args;   // "OUT/" stands for the scratch folder
        const char* message;
    };
    const std::vector<Bad> table = {
        {{"-o", "OUT/v.mp4"}, "is a video of a range"},
        {{"--fly", "0", "--frames", "4", "--shard", "0/2", "-o", "OUT/v.mp4"}, "render the shards' frames"},
        {{"--fly", "0", "--frames", "4", "--resume", "-o", "OUT/v.webm"}, "render the frames"},
        {{"--fly", "0", "--frames", "4", "--size", "341x296", "-o", "OUT/v.mp4"}, "even width and height"},
        {{"--fly", "0", "--frames", "4", "--size", "340x297", "-o", "OUT/v.webm"}, "even width and height"},
        {{"--fly", "0", "--frames", "4", "--fps", "60", "-o", "OUT/v.gif"}, "too fast for a GIF"},
        {{"--turntable", "20000", "--size", "200x200", "-o", "OUT/v.gif"}, "at most 2 GiB of frames"},
        {{"--fly", "0", "--frames", "4", "--fps", "0", "-o", "OUT/v.mp4"}, "--fps"},
        {{"--fly", "0", "--frames", "4", "--fps", "-5", "-o", "OUT/v.mp4"}, "--fps"},
        {{"--fly", "0", "--frames", "4", "--fps", "nan", "-o", "OUT/v.mp4"}, "--fps"},
        {{"--fly", "0", "--frames", "4", "--fps", "inf", "-o", "OUT/v.mp4"}, "--fps"},
        {{"--fly", "0", "--frames", "4", "--fps", "fast", "-o", "OUT/v.mp4"}, "--fps"},
        {{"--fly", "0", "--frames", "4", "-o", "OUT/v%03d.mp4"}, "one video for the whole range"},
        {{"--transparent", "-o", "OUT/t.bmp"}, "--transparent"},
        {{"--transparent", "--fly", "0", "--frames", "2", "-o", "OUT/t.gif"}, "--transparent"},
        {{"--transparent", "--raytrace", "-o", "OUT/t.png"}, "--transparent"},
        {{"--transparent", "--fly", "0", "--frames", "2", "--contact-sheet", "OUT/s.png"}, "--transparent"},
    };
    for (const Bad& bad : table) {
        TempDir dir;
        std::vector<std::string> args;
        for (const std::string& arg : bad.args)
            args.push_back(arg.compare(0, 4, "OUT/") == 0 ? dir.path(arg.substr(4)) : arg);
        const ProgramRun run = runTool(args);
        EXPECT_EQ(run.status, 2) << bad.message << "\n" << run.errorText;
        EXPECT_NE(run.errorText.find(bad.message), std::string::npos) << run.errorText;
        EXPECT_TRUE(listFolder(dir.dir()).empty()) << bad.message;
    }
}

namespace {

// An RGBA PNG as rows top first.
std::vector<unsigned char> readRgba(const std::string& path, int& width, int& height)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned char> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return pixels;
    }
    EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_ALPHA) << path << " has no alpha channel";
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    width = int(image.width);
    height = int(image.height);
    return pixels;
}

}  // namespace

// The transparent picture is the opaque one with alpha: drawn pixels keep
// their colours (alpha 255), and alpha is 0 only on background black. (That
// alpha 0 means "nothing drawn", not "black", is held to a clear colour that
// nothing draws in headless_transparency_test.)
TEST(TransparentPng, IsTheOpaquePictureWithAlphaOnlyOverBackground)
{
    struct Case {
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {{}}, {{"--mode", "wireframe"}}, {{"--mode", "flat", "--quality", "low"}}};
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> opaque = c.args, transparent = c.args;
        opaque.insert(opaque.end(), {"--size", "160x120", "-o", dir.path("o.png")});
        transparent.insert(transparent.end(), {"--size", "160x120", "--transparent", "-o", dir.path("t.png")});
        ASSERT_EQ(runTool(opaque).status, 0);
        ASSERT_EQ(runTool(transparent).status, 0);
        int width = 0, height = 0;
        const std::vector<unsigned char> rgba = readRgba(dir.path("t.png"), width, height);
        const std::vector<unsigned char> rgb = readRgb(dir.path("o.png"), 160, 120);
        ASSERT_EQ(rgba.size(), std::size_t(160 * 120 * 4));
        int clear = 0, drawn = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned char* t = &rgba[std::size_t((y * width + x) * 4)];
                const unsigned char* o = &rgb[std::size_t(((height - 1 - y) * width + x) * 3)];   // bottom row first
                ASSERT_TRUE(t[3] == 0 || t[3] == 255) << int(t[3]);
                ASSERT_EQ(t[0], o[0]);
                ASSERT_EQ(t[1], o[1]);
                ASSERT_EQ(t[2], o[2]);
                if (t[3] == 0) {
                    ++clear;
                    ASSERT_TRUE(o[0] == 0 && o[1] == 0 && o[2] == 0) << "alpha 0 on a coloured pixel at " << x << "," << y;
                } else {
                    ++drawn;
                }
            }
        EXPECT_GT(clear, 0);
        EXPECT_GT(drawn, 0);
    }
}
