// Option checks and the trace of one scene file.
#include "trace/RaytraceTool.h"

#include "cli/EndBySignal.h"
#include "cli/ProgressMeter.h"
#include "cli/TestHold.h"
#include "cli/ToolChecks.h"
#include "io/AtomicFile.h"
#include "io/Png.h"
#include "io/Bmp.h"
#include "io/ImageSize.h"
#include "io/InputFile.h"
#include "raytrace/Bvh.h"
#include "raytrace/Camera.h"
#include "raytrace/PictureParts.h"
#include "raytrace/Renderer.h"
#include "rayscene/SceneReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds the number of the first stop signal, or 0 until one arrives; main reads it through
// raytraceStopSignal to tell a stop from an ordinary failure.
std::atomic<int> caughtSignal(0);   // the handler's only writes: lock-free atomics
// Once true it stays true: the renderer polls it through settings.cancel, and AtomicFile through
// the pointer given to stopWhen.
std::atomic<bool> stopping(false);

void onStopSignal(int signal)
{
    int expected = 0;
    // The exchange succeeds only while the value is still 0, so SIGINT followed by SIGTERM still
    // reports SIGINT. It comes before the store to stopping, so a thread that sees stopping set
    // also finds the signal's number.
    caughtSignal.compare_exchange_strong(expected, signal);
    stopping.store(true);
}

// The picture's memory, in 2 MB pages when it is that large and the kernel
// allows: its first touches come from every tracing thread at once, and with
// 4 KB pages each would be a page fault, the threads queueing for the
// process's page tables.
class PictureBuffer {
public:
    explicit PictureBuffer(std::size_t bytes)
    {
        const std::size_t huge = std::size_t(2) << 20;
        // Rounds a large picture up to whole 2 MB pages, so that its tail fills a page of its own:
        // 3,000,000 bytes become 4,194,304. A 512 x 512 picture needs 786,432 bytes, stays at that
        // size and is aligned to 64.
        const std::size_t rounded = bytes >= huge ? (bytes + huge - 1) / huge * huge : bytes;
        void* p = nullptr;
        // The error comes back as the return value, not in errno. A size of zero may yield a null
        // pointer, so at least one byte is requested. The memory is not cleared.
        if (posix_memalign(&p, bytes >= huge ? huge : 64, rounded == 0 ? 1 : rounded) != 0)
            throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        if (bytes >= huge)
            madvise(p, rounded, MADV_HUGEPAGE);   // advice only
#endif
        data_ = static_cast<std::uint8_t*>(p);
    }
    ~PictureBuffer() { std::free(data_); }
    // The buffer has one owner; a copy would free the same memory twice.
    PictureBuffer(const PictureBuffer&) = delete;
    PictureBuffer& operator=(const PictureBuffer&) = delete;
    std::uint8_t* get() const { return data_; }

private:
    std::uint8_t* data_;
};

}  // namespace

namespace {

// "R,G,B" with each channel from 0 to 1.
bool parseColour(const std::string& text, double rgb[3])
{
    const char* p = text.c_str();
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        rgb[i] = std::strtod(p, &end);
        // No progress by strtod means there was no number. The range test is written in the
        // positive and negated so that NaN, for which both comparisons are false, is refused as
        // well.
        if (end == p || !(rgb[i] >= 0 && rgb[i] <= 1))
            return false;
        p = end;
        // Steps over the comma after the first two channels only; whatever follows the third must
        // be the end of the text, so "0,0,0,1" fails. On failure rgb may already hold some
        // channels.
        if (i < 2 && *p++ != ',')
            return false;
    }
    return *p == '\0';
}

}  // namespace

// "I/N" with 0 <= I < N: the shard and the count.
static bool parseShardText(const std::string& text, int& index, int& count)
{
    unsigned long i = 0, n = 0;
    char tail = 0;
    // The trailing %c catches leftovers: "2/8" converts two fields, "2/8x" three. Signs are
    // refused by hand because %lu accepts "-1" and wraps it to a huge value.
    if (std::sscanf(text.c_str(), "%lu/%lu%c", &i, &n, &tail) != 2 || text.find_first_of("+- ") != std::string::npos
        || n < 1 || n > kMaxPictureShards || i >= n)
        return false;
    // The narrowing cannot overflow, since both numbers were just bounded by kMaxPictureShards.
    index = int(i);
    count = int(n);
    return true;
}

// Stops at the first fault, and on the way fills in the derived fields that runRaytrace relies on,
// so it must succeed before that is called.
bool checkRaytraceOptions(RaytraceOptions& o, std::string* error)
{
    if (o.output.empty())
        return fail(error, "-o OUT.png or OUT.bmp is required");
    const std::string ext = lowerExtension(o.output);
    if (ext != ".png" && ext != ".bmp")
        return fail(error, "-o: '" + o.output + "' must end in .png or .bmp");
    o.png = ext == ".png";
    // Joining needs only the output path and its format, so the tracing options are left unchecked
    // and their derived fields keep their defaults; runRaytrace returns before reading them.
    if (o.join) {
        if (!o.scenePaths.empty() || !o.shardText.empty())
            return fail(error, "--join reads the parts beside -o; it takes no scene files and no --shard");
        return true;
    }
    if (o.scenePaths.empty())
        return fail(error, "no scene: give the .ray files to trace (SCENE.ray ...)");
    if (!o.shardText.empty() && !parseShardText(o.shardText, o.shardIndex, o.shardCount))
        return fail(error, "--shard: '" + o.shardText + "' is not I/N with 0 <= I < N <= "
                           + std::to_string(kMaxPictureShards) + ", e.g. 2/8");
    // Without a size text, width and height stay 0, which runRaytrace takes as a request to size
    // the picture by the scene.
    if (!o.sizeText.empty()
        && parseImageSize(o.sizeText, kMaxRaytraceSide, o.width, o.height) != ImageSizeText::OK)
        return fail(error, "--size: '" + o.sizeText + "' is not WIDTHxHEIGHT with sides from 1 to "
                           + std::to_string(kMaxRaytraceSide));
    if (o.samples < 1 || o.samples > kMaxSamples)
        return fail(error, "--samples: " + std::to_string(o.samples) + " is out of range (1 to "
                           + std::to_string(kMaxSamples) + ")");
    if (o.threads < 0 || o.threads > kMaxThreads)
        return fail(error, "--threads: " + std::to_string(o.threads) + " is out of range (1 to "
                           + std::to_string(kMaxThreads) + ")");
    if (o.depth < 0 || o.depth > kMaxDepth)
        return fail(error, "--depth: " + std::to_string(o.depth) + " is out of range (0 to "
                           + std::to_string(kMaxDepth) + ")");
    // Negating the accepted range also refuses NaN, which a pair of "less than" and "greater than"
    // tests would let through.
    if (!(o.threshold >= 0 && o.threshold <= 1)) {
        char shown[32];
        // %g keeps tiny values readable: -1e-9 is shown as -1e-09, where std::to_string would
        // print -0.000000.
        std::snprintf(shown, sizeof shown, "%g", o.threshold);
        return fail(error, std::string("--threshold: ") + shown + " is out of range (0 to 1)");
    }
    if (!parseColour(o.backgroundText, o.background))
        return fail(error, "--background: '" + o.backgroundText + "' is not R,G,B with channels from 0 to 1");
    if (o.cameraText != "file" && o.cameraText != "view")
        return fail(error, "--camera: '" + o.cameraText + "' is neither file nor view");
    o.viewCamera = o.cameraText == "view";
    return true;
}

void pictureSize(bool modelerDialect, double aspectRatio, int& width, int& height)
{
    if (modelerDialect) {
        width = 340;
        height = 296;
        return;
    }
    width = kDefaultSceneWidth;
    // An aspect ratio of 1.5 gives 512 / 1.5 = 341.33, so 341 rows. Zero, negative and NaN ratios
    // all fail the comparison and give a square.
    const double h = aspectRatio > 0 ? std::round(kDefaultSceneWidth / aspectRatio) : kDefaultSceneWidth;
    // Clamped while still a double, because converting an out-of-range double to int is undefined.
    // A ratio of 0.01 asks for 51200 rows and gets 16384; a ratio of 2000 rounds to 0 and gets 1.
    height = int(std::min(double(kMaxRaytraceSide), std::max(1.0, h)));
}

// The flag alone picks the encoder; the path's extension is not looked at here. runRaytrace comes
// here for BMP, as its PNG rows go through PngRowWriter.
bool writeImageFile(const std::string& path, bool png, int width, int height, const unsigned char* rgb,
                    std::string* error)
{
    if (png)
        return writePng(path.c_str(), width, height, rgb, error);
    return writeBmp(path.c_str(), width, height, rgb, error);
}

// The settings that decide a picture's pixels, for the parts' fingerprint.
std::string pixelSettings(const RaytraceOptions& o, int width, int height)
{
    char text[256];
    // %.17g tells any two different doubles apart, so a slightly changed threshold changes the
    // text. The shard index and thread count are left out: the parts of one run must agree on this
    // text.
    std::snprintf(text, sizeof text, "%dx%d samples %d adaptive %d depth %d threshold %.17g background %.17g,%.17g,%.17g "
                  "camera %s any-path %d", width, height, o.samples, int(o.adaptive), o.depth, o.threshold,
                  o.background[0], o.background[1], o.background[2], o.cameraText.c_str(), int(o.allowAnyPath));
    return text;
}

namespace {

// False, with the message printed, when `target` is one of `inputs` (the
// run's scenes or textures), through links, ".." or hard links.
bool outputIsNoInput(const std::string& target, const std::vector<std::string>& inputs, const char* what)
{
    for (const std::string& path : inputs)
        if (isSameFile(target, path)) {
            std::fprintf(stderr, "modeler-raytrace: output '%s' is the %s '%s', which this run reads: give the "
                                 "output another name\n", target.c_str(), what, path.c_str());
            return false;
        }
    return true;
}

}  // namespace

RaytraceStatus runRaytrace(const RaytraceOptions& o)
{
    std::string error;
    if (o.join) {
        if (!checkOutputPath(o.output, &error) || !joinPictureParts(o.output, &error)) {
            std::fprintf(stderr, "modeler-raytrace: %s\n", error.c_str());
            return RAYTRACE_FAILED;
        }
        return RAYTRACE_OK;
    }
    const std::string target = o.shardCount > 1 || !o.shardText.empty() ? partPath(o.output, o.shardIndex, o.shardCount)
                                                                         : o.output;
    if (!checkOutputPath(target, &error)) {
        std::fprintf(stderr, "modeler-raytrace: %s\n", error.c_str());
        return RAYTRACE_FAILED;
    }
    if (!outputIsNoInput(target, o.scenePaths, "scene"))
        return RAYTRACE_USAGE;
    Scene scene;
    ReadOptions readOptions;
    readOptions.allowAnyPath = o.allowAnyPath;
    std::vector<std::string> warnings;
    const bool read = readSceneFiles(o.scenePaths, readOptions, scene, &error, &warnings);
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "%s\n", warning.c_str());
    if (!read) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return RAYTRACE_FAILED;
    }
    if (!outputIsNoInput(target, scene.textureFiles, "texture"))
        return RAYTRACE_USAGE;
    // Before any tracing: the temporaries a killed run left for this output
    // go, and the output's own is made once and dropped, so a folder that
    // cannot take it fails the run now rather than after the trace.
    AtomicFile::removeLeftovers({target});
    if (!o.png || target != o.output) {
        AtomicFile probe;
        if (!probe.open(target.c_str())) {
            std::fprintf(stderr, "modeler-raytrace: cannot write '%s': %s\n", target.c_str(), probe.error().c_str());
            return RAYTRACE_FAILED;
        }
    }
    int width = o.width, height = o.height;
    if (width == 0)
        pictureSize(scene.modelerDialect, scene.camera.aspectRatio, width, height);
    const Bvh bvh(scene);
    const PinholeCamera camera = o.viewCamera ? PinholeCamera::modelerView(width, height)
                                              : PinholeCamera(scene.camera, width, height);
    RenderSettings settings;
    settings.width = width;
    settings.height = height;
    settings.samples = o.samples;
    settings.adaptive = o.adaptive;
    settings.threads = o.threads;
    settings.cancel = &stopping;
    settings.trace.depth = o.depth;
    settings.trace.threshold = o.threshold;
    settings.trace.background = Vec3(o.background[0], o.background[1], o.background[2]);
    settings.bandShard = o.shardIndex;
    settings.bandShards = o.shardCount;
    // Every byte is written by the tiles, so the picture is not cleared
    // first: each page is first touched by the thread that traces it.
    const std::size_t rowBytes = std::size_t(width) * 3;
    const PictureBuffer image(rowBytes * std::size_t(height));
    // A PNG is encoded band by band as its tiles finish, by the tracing
    // threads, so little of it is left once the last tile is done. A BMP is
    // written afterwards: its file holds the bottom row first.
    PngRowWriter png;
    std::vector<const unsigned char*> pngRows;   // top row first
    RenderRows handOff;
    const bool part = !o.shardText.empty();
    if (o.png && !part) {
        if (!png.open(o.output.c_str(), width, height, &error)) {
            std::fprintf(stderr, "modeler-raytrace: cannot write '%s': %s\n", o.output.c_str(), error.c_str());
            return RAYTRACE_FAILED;
        }
        for (int y = 0; y < height; ++y)
            pngRows.push_back(image.get() + std::size_t(height - 1 - y) * rowBytes);
        handOff = [&](int first, int count) { png.write(pngRows.data() + first, count); };
    }
    {
        ProgressMeter progress(pictureProgressStyle("modeler-raytrace", o.quiet));
        renderInto(scene, bvh, camera, settings, image.get(),
                   [&](int done, int total) { progress.update(done, total); }, handOff);
    }
    if (stopping.load())
        return RAYTRACE_FAILED;   // the unfinished file goes with `png`
    if (part) {
        PicturePart shard;
        shard.width = width;
        shard.height = height;
        shard.index = o.shardIndex;
        shard.count = o.shardCount;
        shard.run = runFingerprint(o.scenePaths, pixelSettings(o, width, height), &error);
        if (shard.run.empty() || !writePicturePart(o.output, shard, image.get(), &error)) {
            if (!stopping.load())
                std::fprintf(stderr, "modeler-raytrace: %s\n", error.c_str());
            return RAYTRACE_FAILED;
        }
        return RAYTRACE_OK;
    }
    const bool written = o.png ? png.finish(&error)
                               : writeImageFile(o.output, false, width, height, image.get(), &error);
    if (!written) {
        if (!stopping.load())
            std::fprintf(stderr, "modeler-raytrace: cannot write '%s': %s\n", o.output.c_str(), error.c_str());
        return RAYTRACE_FAILED;
    }
    return RAYTRACE_OK;
}

void installRaytraceStopHandlers()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction previous = {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;   // ignored on purpose by whoever started us (nohup)
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    AtomicFile::stopWhen(&stopping);   // a stop during the write publishes nothing
    AtomicFile::beforePublish([](const std::atomic<bool>* stop) { holdAt("publish", stop); });
}

int raytraceStopSignal()
{
    return caughtSignal.load();
}

void endByRaytraceStop()
{
    // Falls back to SIGTERM when no signal was recorded, because 0 is not a signal that can end a
    // process.
    endBySignal(raytraceStopSignal() != 0 ? raytraceStopSignal() : SIGTERM);
}
