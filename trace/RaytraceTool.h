// modeler-raytrace's work: options checked into a plan, then the scene
// files read as one scene, traced and written through a temporary file.
// Nothing is written when a scene file or an option is bad.
#pragma once

#include <string>
#include <vector>

struct RaytraceOptions {
    // As given on the command line.
    std::vector<std::string> scenePaths;
    std::string output;
    std::string sizeText;            // empty: by the scene (see pictureSize)
    int samples = 1;
    bool adaptive = false;
    int depth = 5;
    double threshold = 0.001;
    std::string backgroundText = "0,0,0";
    bool allowAnyPath = false;
    int threads = 0;                 // 0: the CPUs this process may use
    bool quiet = false;              // no progress on standard error
    std::string cameraText = "file";
    std::string shardText;           // "I/N": trace every N-th band of rows into a part file
    bool join = false;               // assemble the parts beside -o into the picture

    // Derived by checkRaytraceOptions.
    int width = 0, height = 0;       // 0: by the scene
    bool viewCamera = false;
    bool png = true;                 // false: BMP
    double background[3] = {0, 0, 0};
    int shardIndex = 0, shardCount = 1;
};

const int kMaxRaytraceSide = 16384;
const int kMaxSamples = 16;          // per side: 256 rays a pixel
const int kMaxThreads = 256;
const int kMaxDepth = 64;
const int kMaxPictureShards = 4096;  // bands of a picture traced by separate processes
const int kDefaultSceneWidth = 512;  // public scenes without --size; the height follows their aspect ratio

// Exit status: 0 success, 1 failure, 2 usage error (as modeler-render).
enum RaytraceStatus { RAYTRACE_OK = 0, RAYTRACE_FAILED = 1, RAYTRACE_USAGE = 2 };

// False with a one-line message on any usage error.
bool checkRaytraceOptions(RaytraceOptions& options, std::string* error);

// The picture's size without --size: the modeler's 340 x 296 for its own
// dialect, otherwise 512 wide and as high as the scene's aspect ratio asks
// (square without one).
void pictureSize(bool modelerDialect, double aspectRatio, int& width, int& height);

// Reads, traces and writes; prints one message on standard error on failure.
// A stop signal ends the trace early and writes nothing (no message: the
// caller says it was stopped).
RaytraceStatus runRaytrace(const RaytraceOptions& options);

// SIGINT, SIGTERM, SIGHUP and SIGPIPE (each unless ignored when the tool
// started) only note the stop: the trace starts no further tile and the
// temporary file is removed on the way out.
void installRaytraceStopHandlers();
// The signal that asked to stop, or 0.
int raytraceStopSignal();
// Ends the process by that signal, with its default action.
[[noreturn]] void endByRaytraceStop();

// Writes 8-bit RGB rows bottom to top as PNG or BMP by `png`.
bool writeImageFile(const std::string& path, bool png, int width, int height, const unsigned char* rgb,
                    std::string* error);
