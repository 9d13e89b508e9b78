// Option checks and the trace of one scene file.
#include "raytrace/RaytraceTool.h"

#include "cli/ProgressMeter.h"
#include "cli/ToolChecks.h"
#include "io/AtomicFile.h"
#include "io/Png.h"
#include "io/Bmp.h"
#include "io/ImageSize.h"
#include "raytrace/Bvh.h"
#include "raytrace/Camera.h"
#include "raytrace/Renderer.h"
#include "raytrace/SceneReader.h"

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int> caughtSignal(0);   // the handler's only writes: lock-free atomics
std::atomic<bool> stopping(false);

void onStopSignal(int signal)
{
    int expected = 0;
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
        const std::size_t rounded = bytes >= huge ? (bytes + huge - 1) / huge * huge : bytes;
        void* p = nullptr;
        if (posix_memalign(&p, bytes >= huge ? huge : 64, rounded == 0 ? 1 : rounded) != 0)
            throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        if (bytes >= huge)
            madvise(p, rounded, MADV_HUGEPAGE);   // advice only
#endif
        data_ = static_cast<std::uint8_t*>(p);
    }
    ~PictureBuffer() { std::free(data_); }
    PictureBuffer(const PictureBuffer&) = delete;
    PictureBuffer& operator=(const PictureBuffer&) = delete;
    std::uint8_t* get() const { return data_; }

private:
    std::uint8_t* data_;
};

std::string lowerExtension(const std::string& path)
{
    const std::string::size_type dot = path.rfind('.'), slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = path.substr(dot);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

bool checkRaytraceOptions(RaytraceOptions& o, std::string* error)
{
    if (o.output.empty())
        return fail(error, "-o OUT.png or OUT.bmp is required");
    const std::string ext = lowerExtension(o.output);
    if (ext != ".png" && ext != ".bmp")
        return fail(error, "-o: '" + o.output + "' must end in .png or .bmp");
    o.png = ext == ".png";
    if (parseImageSize(o.sizeText, kMaxRaytraceSide, o.width, o.height) != ImageSizeText::OK)
        return fail(error, "--size: '" + o.sizeText + "' is not WIDTHxHEIGHT with sides from 1 to "
                           + std::to_string(kMaxRaytraceSide));
    if (o.samples < 1 || o.samples > kMaxSamples)
        return fail(error, "--samples: " + std::to_string(o.samples) + " is out of range (1 to "
                           + std::to_string(kMaxSamples) + ")");
    if (o.threads < 0 || o.threads > kMaxThreads)
        return fail(error, "--threads: " + std::to_string(o.threads) + " is out of range (1 to "
                           + std::to_string(kMaxThreads) + ")");
    if (o.cameraText != "file" && o.cameraText != "view")
        return fail(error, "--camera: '" + o.cameraText + "' is neither file nor view");
    o.viewCamera = o.cameraText == "view";
    return true;
}

bool writeImageFile(const std::string& path, bool png, int width, int height, const unsigned char* rgb,
                    std::string* error)
{
    if (png)
        return writePng(path.c_str(), width, height, rgb, error);
    return writeBmp(path.c_str(), width, height, rgb, error);
}

RaytraceStatus runRaytrace(const RaytraceOptions& o)
{
    std::string error;
    if (!checkOutputPath(o.output, &error)) {
        std::fprintf(stderr, "modeler-raytrace: %s\n", error.c_str());
        return RAYTRACE_FAILED;
    }
    Scene scene;
    if (!readSceneFile(o.scenePath, scene, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return RAYTRACE_FAILED;
    }
    const Bvh bvh(scene);
    const PinholeCamera camera = o.viewCamera ? PinholeCamera::modelerView(o.width, o.height)
                                              : PinholeCamera(scene.camera, o.width, o.height);
    RenderSettings settings;
    settings.width = o.width;
    settings.height = o.height;
    settings.samples = o.samples;
    settings.threads = o.threads;
    settings.cancel = &stopping;
    // Every byte is written by the tiles, so the picture is not cleared
    // first: each page is first touched by the thread that traces it.
    const std::size_t rowBytes = std::size_t(o.width) * 3;
    const PictureBuffer image(rowBytes * std::size_t(o.height));
    // A PNG is encoded band by band as its tiles finish, by the tracing
    // threads, so little of it is left once the last tile is done. A BMP is
    // written afterwards: its file holds the bottom row first.
    PngRowWriter png;
    std::vector<const unsigned char*> pngRows;   // top row first
    RenderRows handOff;
    if (o.png) {
        if (!png.open(o.output.c_str(), o.width, o.height, &error)) {
            std::fprintf(stderr, "modeler-raytrace: cannot write '%s': %s\n", o.output.c_str(), error.c_str());
            return RAYTRACE_FAILED;
        }
        for (int y = 0; y < o.height; ++y)
            pngRows.push_back(image.get() + std::size_t(o.height - 1 - y) * rowBytes);
        handOff = [&](int first, int count) { png.write(pngRows.data() + first, count); };
    }
    {
        ProgressMeter progress(pictureProgressStyle("modeler-raytrace", o.quiet));
        renderInto(scene, bvh, camera, settings, image.get(),
                   [&](int done, int total) { progress.update(done, total); }, handOff);
    }
    if (stopping.load())
        return RAYTRACE_FAILED;   // the unfinished file goes with `png`
    const bool written = o.png ? png.finish(&error)
                               : writeImageFile(o.output, false, o.width, o.height, image.get(), &error);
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
}

int raytraceStopSignal()
{
    return caughtSignal.load();
}

void endByRaytraceStop()
{
    const int signal = raytraceStopSignal() != 0 ? raytraceStopSignal() : SIGTERM;
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);   // not reached: the default action ends the process
}
