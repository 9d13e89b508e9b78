// What one run of the headless renderer is asked to do, and the checks that
// turn the command line's text into it. Every check returns false with a
// message naming the option and the bad value; nothing here throws.
#pragma once

#include "base/DrawChoices.h"
#include "ranges/OutputPattern.h"
#include "ranges/PoseOptions.h"

#include <string>

enum OutputKind { NO_OUTPUT, BMP_OUTPUT, PNG_OUTPUT, RAY_OUTPUT, POS_OUTPUT,
                  GLB_OUTPUT, GLTF_OUTPUT, OBJ_OUTPUT,     // these three: meshes
                  MP4_OUTPUT, WEBM_OUTPUT, GIF_OUTPUT };   // one video of a whole range

inline bool isVideoOutput(OutputKind kind)
{
    return kind == MP4_OUTPUT || kind == WEBM_OUTPUT || kind == GIF_OUTPUT;
}

struct RenderOptions {
    // As given on the command line (empty or -1 when not given).
    std::string positionFile;
    std::string sizeText = "340x296";
    std::string modeText = "normal";
    std::string qualityText = "medium";
    int walkFrame = 0;
    bool hasWalk = false;
    int flyFirst = 0;
    bool hasFly = false;
    int frameCount = 1;            // with --keys alone, set from the keys file by the tool
    bool hasFrames = false;
    std::string keysFile;          // keyframes: one "FRAME PATH [MODE]" a line
    bool hasKeys = false;
    int turntable = 0;             // draws per turn of the camera; 0: no turntable
    bool hasTurntable = false;
    std::string output;
    std::string contactSheet;
    int every = 0;                 // 0: chosen from the range's length
    bool hasEvery = false;
    bool hasSize = false;          // --size given (with --from: the size the frames must have)
    int jobs = 1;
    std::string dataFolder;        // --data: the folder holding Textures/grass.bmp
    bool noTexture = false;        // --no-texture: the untextured ground on purpose
    std::string shardText;         // "K/N"; empty: the whole range
    bool resume = false;
    std::string sheetFrom;         // pattern of frames on disk for --contact-sheet
    bool raytrace = false;         // --raytrace: images ray traced instead of drawn
    int samples = 1;               // --samples N: N x N per pixel when ray tracing
    bool hasSamples = false;
    int threads = 0;               // --threads N per drawing process; 0: its share of the usable CPUs
    bool hasThreads = false;
    bool quiet = false;            // --quiet: no progress on standard error
    double fps = 40;               // --fps: frames a second of a video or an animated .glb/.gltf
    bool hasFps = false;
    bool transparent = false;      // --transparent: PNG with alpha 0 where nothing is drawn
    bool check = false;            // --check: check everything as a run would, draw and write nothing
    bool join = false;             // --join: assemble a ray traced picture's parts beside -o

    // The pose from the command line: --set and the camera options.
    PoseOptions pose;

    // Derived by checkOptions.
    int width = 340, height = 296;
    RenderMode mode = NORMAL;
    Quality quality = MEDIUM;
    OutputKind kind = NO_OUTPUT;
    OutputPattern pattern;
    int shardIndex = 0, shardCount = 1;   // from shardText
    OutputPattern sheetFromPattern;       // from sheetFrom
    bool animated = false;                // a range into one animated .glb or .gltf
};

const int kMaxImageSide = 16384;   // per side; larger is taken for a typing error
const int kFlightFrames = 189;     // fly frames 0 to 188
const int kLastWalkFrame = 180;    // the walk slider's end; frames 0 to 180
const int kMaxJobs = 64;
const int kMaxPosedFrames = 100000;   // keyed ranges and turntables, frames 0 to 99999
const int kMaxRaytraceSamples = 16;   // per side
const int kMaxRaytraceThreads = 256;
const double kMinFps = 1, kMaxFps = 240;   // videos and animated glTF; a GIF at most kMaxGifFps

// Every kind of range, for the messages of options that need one.
extern const char* const kRangeKinds;

// Parses "WxH" (also "WXH") into positive sides of at most kMaxImageSide.
bool parseSize(const std::string& text, int& width, int& height, std::string* error);

// The output kind from a path's extension, case ignored; NO_OUTPUT for any other.
OutputKind outputKindOf(const std::string& path);

// Checks the options together and fills in the derived fields. False, with
// a one-line message for the user, on any usage error.
bool checkOptions(RenderOptions& options, std::string* error);

// A walk range: --walk FIRST with --frames COUNT and no other range.
inline bool isWalkRange(const RenderOptions& options)
{
    return options.hasWalk && options.hasFrames && !options.hasFly && !options.hasKeys && !options.hasTurntable;
}

// A posed range (each draw from a state of its own) is asked for by --keys,
// --turntable or a walk range, the flight by --fly; any of them makes a range.
inline bool isPosedRange(const RenderOptions& options)
{
    return options.hasKeys || options.hasTurntable || isWalkRange(options);
}
inline bool isRange(const RenderOptions& options) { return options.hasFly || isPosedRange(options); }

// The ray tracing threads of each drawing process: --threads, or the CPUs
// this process may use (affinity, cgroup quota) shared among the range's
// --jobs workers, at least one each.
int raytraceThreadsPerProcess(const RenderOptions& options, int usableCpus);

// The contact sheet's spacing: --every, or one frame in ceil(count / 20)
// so that a whole flight gives a sheet of at most 20 tiles.
int contactSheetSpacing(const RenderOptions& options);
