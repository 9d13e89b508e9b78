// modeler-raytrace's work: options checked into a plan, then the scene
// read, traced and written through a temporary file. Nothing is written
// when the scene or an option is bad.
#pragma once

#include <string>

struct RaytraceOptions {
    // As given on the command line.
    std::string scenePath;
    std::string output;
    std::string sizeText = "340x296";
    int samples = 1;
    int threads = 0;                 // 0: the CPUs this process may use
    bool quiet = false;              // no progress on standard error
    std::string cameraText = "file";

    // Derived by checkRaytraceOptions.
    int width = 340, height = 296;
    bool viewCamera = false;
    bool png = true;                 // false: BMP
};

const int kMaxRaytraceSide = 16384;
const int kMaxSamples = 16;          // per side: 256 rays a pixel
const int kMaxThreads = 256;

// Exit status: 0 success, 1 failure, 2 usage error (as modeler-render).
enum RaytraceStatus { RAYTRACE_OK = 0, RAYTRACE_FAILED = 1, RAYTRACE_USAGE = 2 };

// False with a one-line message on any usage error.
bool checkRaytraceOptions(RaytraceOptions& options, std::string* error);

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
