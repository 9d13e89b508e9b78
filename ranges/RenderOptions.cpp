// Checks of the renderer's options.
#include "ranges/RenderOptions.h"

#include "cli/ToolChecks.h"
#include "io/ImageSize.h"

#include <algorithm>
#include <cctype>

const char* const kRangeKinds = "--fly FIRST --frames COUNT (the flight), --keys FILE (keyframes) or --turntable COUNT";

namespace {

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// --keys and --turntable: not with the flight (a keyed range or a turn
// keeps animation off); at most kMaxPosedFrames frames. A turntable's
// range is one turn unless --frames says otherwise.
bool checkPosedRange(RenderOptions& o, std::string* error)
{
    const std::string limit = std::to_string(kMaxPosedFrames);
    if (o.hasFly && o.hasKeys)
        return fail(error, "--keys cannot be combined with --fly (a keyed range keeps the flight off)");
    if (o.hasFly && o.hasTurntable)
        return fail(error, "--turntable cannot be combined with --fly");
    if (o.hasTurntable) {
        if (o.turntable < 1 || o.turntable > kMaxPosedFrames)
            return fail(error, "--turntable: " + std::to_string(o.turntable) + " is out of range (1 to " + limit + ")");
        if (!o.hasFrames)
            o.frameCount = o.turntable;
    }
    if (isPosedRange(o) && o.hasFrames && (o.frameCount < 1 || o.frameCount > kMaxPosedFrames))
        return fail(error, "--frames: " + std::to_string(o.frameCount) + " is out of range (1 to " + limit + ")");
    return true;
}

}  // namespace

bool parseSize(const std::string& text, int& width, int& height, std::string* error)
{
    switch (parseImageSize(text, kMaxImageSide, width, height)) {
    case ImageSizeText::OK:
        return true;
    case ImageSizeText::NOT_WIDTH_X_HEIGHT:
        return fail(error, "--size: '" + text + "' is not WIDTHxHEIGHT, e.g. 340x296");
    case ImageSizeText::OUT_OF_RANGE:
        break;
    }
    return fail(error, "--size: '" + text + "' is out of range (each side 1 to "
                       + std::to_string(kMaxImageSide) + ")");
}

OutputKind outputKindOf(const std::string& path)
{
    const std::string::size_type dot = path.rfind('.');
    const std::string::size_type slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return NO_OUTPUT;
    const std::string extension = lowerCase(path.substr(dot));
    if (extension == ".bmp")
        return BMP_OUTPUT;
    if (extension == ".png")
        return PNG_OUTPUT;
    if (extension == ".ray")
        return RAY_OUTPUT;
    if (extension == ".pos")
        return POS_OUTPUT;
    if (extension == ".glb")
        return GLB_OUTPUT;
    if (extension == ".gltf")
        return GLTF_OUTPUT;
    if (extension == ".obj")
        return OBJ_OUTPUT;
    return NO_OUTPUT;
}

// Ray tracing makes pictures of the surfaces: not of .ray or .pos files,
// and not in the wireframe or flat modes, which the tracer has no picture of.
static bool checkRaytracing(const RenderOptions& o, std::string* error)
{
    if (o.hasSamples && !o.raytrace)
        return fail(error, "--samples needs --raytrace");
    if (o.samples < 1 || o.samples > kMaxRaytraceSamples)
        return fail(error, "--samples: " + std::to_string(o.samples) + " is out of range (1 to "
                           + std::to_string(kMaxRaytraceSamples) + ")");
    if (o.hasThreads && !o.raytrace)
        return fail(error, "--threads needs --raytrace (GL drawing takes --jobs)");
    if (o.hasThreads && (o.threads < 1 || o.threads > kMaxRaytraceThreads))
        return fail(error, "--threads: " + std::to_string(o.threads) + " is out of range (1 to "
                           + std::to_string(kMaxRaytraceThreads) + ")");
    if (!o.raytrace)
        return true;
    if (o.mode != NORMAL)
        return fail(error, "--raytrace traces the normal picture; --mode must be normal");
    const OutputKind kind = outputKindOf(o.output);
    if (kind == RAY_OUTPUT || kind == POS_OUTPUT)
        return fail(error, "--raytrace makes pictures: -o must be a .bmp or .png file");
    return true;
}

int raytraceThreadsPerProcess(const RenderOptions& options, int usableCpus)
{
    if (options.hasThreads)
        return options.threads;
    const int processes = isRange(options) ? options.jobs : 1;
    return std::max(1, usableCpus / std::max(1, processes));
}

int contactSheetSpacing(const RenderOptions& options)
{
    if (options.hasEvery)
        return options.every;
    return (options.frameCount + 19) / 20;
}

bool checkOptions(RenderOptions& o, std::string* error)
{
    if (!parseSize(o.sizeText, o.width, o.height, error))
        return false;

    const std::string mode = lowerCase(o.modeText);
    if (mode == "normal")
        o.mode = NORMAL;
    else if (mode == "flat")
        o.mode = FLAT_SHADED;
    else if (mode == "wireframe")
        o.mode = WIREFRAME;
    else
        return fail(error, "--mode: '" + o.modeText + "' is not one of normal, flat, wireframe");

    const std::string quality = lowerCase(o.qualityText);
    if (quality == "high")
        o.quality = HIGH;
    else if (quality == "medium")
        o.quality = MEDIUM;
    else if (quality == "low")
        o.quality = LOW;
    else if (quality == "poor")
        o.quality = POOR;
    else
        return fail(error, "--quality: '" + o.qualityText + "' is not one of high, medium, low, poor");

    if (o.hasFly && (o.flyFirst < 0 || o.flyFirst >= kFlightFrames))
        return fail(error, "--fly: " + std::to_string(o.flyFirst) + " is not a fly frame (0 to "
                           + std::to_string(kFlightFrames - 1) + ")");
    if (!checkPosedRange(o, error))
        return false;
    if (o.hasFrames && !isRange(o))
        return fail(error, std::string("--frames needs a range: ") + kRangeKinds);
    if (o.hasFly && (o.frameCount < 1 || o.frameCount > kFlightFrames))
        return fail(error, "--frames: " + std::to_string(o.frameCount) + " is out of range (1 to "
                           + std::to_string(kFlightFrames) + ", one whole flight at most)");
    if (o.jobs < 1 || o.jobs > kMaxJobs)
        return fail(error, "--jobs: " + std::to_string(o.jobs) + " is out of range (1 to "
                           + std::to_string(kMaxJobs) + ")");

    if (!o.contactSheet.empty()) {
        if (!isRange(o))
            return fail(error, std::string("--contact-sheet needs a range: ") + kRangeKinds);
        if (outputKindOf(o.contactSheet) != PNG_OUTPUT)
            return fail(error, "--contact-sheet: '" + o.contactSheet + "' must be a .png file");
    }
    if (o.hasEvery) {
        if (o.contactSheet.empty())
            return fail(error, "--every needs --contact-sheet FILE");
        if (o.every < 1)
            return fail(error, "--every: " + std::to_string(o.every) + " must be at least 1");
    }

    if (!checkRaytracing(o, error))
        return false;

    if (o.output.empty()) {
        if (o.contactSheet.empty())
            return fail(error, "no output: give -o OUTPUT (.bmp, .png, .ray, .pos, .glb, .gltf or .obj)");
        o.kind = NO_OUTPUT;
        return true;
    }
    o.kind = outputKindOf(o.output);
    if (o.kind == NO_OUTPUT)
        return fail(error, "-o: '" + o.output + "' does not end in .bmp, .png, .ray, .pos, .glb, .gltf or .obj");

    if (!isRange(o))
        return true;   // a single output name is used as it is
    // --keys alone: the count comes from the keys file, read later.
    const bool countFromKeys = o.hasKeys && !o.hasFrames && !o.hasTurntable;
    std::string why;
    if (!o.pattern.parse(o.output, &why))
        return fail(error, "-o: '" + o.output + "' is not a usable name pattern: " + why);
    if (!o.pattern.hasField() && (o.frameCount > 1 || countFromKeys))
        return fail(error, "-o: '" + o.output + "' needs one number field such as %03d for "
                           + (countFromKeys ? std::string("a keyed range") : std::to_string(o.frameCount) + " frames")
                           + ", e.g. frames/fly%03d.png");
    return true;
}
