// Checks of the renderer's options.
#include "ranges/RenderOptions.h"

#include "cli/ToolChecks.h"
#include "io/ImageSize.h"

#include "video/VideoFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Turns the option text of a render request into checked, typed settings and refuses combinations
// that cannot work together. checkOptions is the entry point: it runs checkAllButRate, which goes
// from size, mode and quality through the range, workers, contact sheet and ray tracing to the
// output name, and then checkRate. They share one RenderOptions, and later steps read fields that
// earlier ones filled in, such as width, mode, frameCount and kind, so the order of the checks
// matters. The first failure ends the checks with its message; fields set before it stay set.
const char* const kRangeKinds = "--fly FIRST --frames COUNT (the flight), --walk FIRST --frames COUNT (the walk), "
                                "--keys FILE (keyframes) or --turntable COUNT";

namespace {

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
        // Checked before the number is copied into frameCount, so a count taken from the turntable
        // needs no test of its own further down.
        if (o.turntable < 1 || o.turntable > kMaxPosedFrames)
            return fail(error, "--turntable: " + std::to_string(o.turntable) + " is out of range (1 to " + limit + ")");
        // --turntable 36 alone makes frameCount 36; with --frames 72 as well it stays 72, which is
        // two turns.
        if (!o.hasFrames)
            o.frameCount = o.turntable;
    }
    // --keys alone passes with frameCount still at 1, because its count is not known yet. A walk
    // range counts as posed too, but checkWalk has already held it to the shorter walk.
    if (isPosedRange(o) && o.hasFrames && (o.frameCount < 1 || o.frameCount > kMaxPosedFrames))
        return fail(error, "--frames: " + std::to_string(o.frameCount) + " is out of range (1 to " + limit + ")");
    return true;
}

// One animated file holds every frame of the range: it is made by one
// process from the whole range, and it is complete or absent.
bool checkAnimatedOutput(const RenderOptions& o, std::string* error)
{
    // Begins each message below, so the user learns that the output name is what rules the option
    // out.
    const std::string what = "-o '" + o.output + "' is one animated file for the whole range";
    if (o.jobs > 1)
        return fail(error, what + ", drawn by one process: --jobs must be 1 (or give -o a number field "
                                  "for per-frame files)");
    if (!o.shardText.empty())
        return fail(error, what + ": --shard needs per-frame files (a number field in -o)");
    if (o.resume)
        return fail(error, what + ": --resume needs per-frame files (a number field in -o)");
    return true;
}

// --walk N: a frame of the walk slider. With --frames it makes a walk
// range, frames FIRST to FIRST + COUNT - 1, which no other range joins
// (--frames would count two ranges at once).
bool checkWalk(const RenderOptions& o, std::string* error)
{
    if (!o.hasWalk)
        return true;
    const std::string last = std::to_string(kLastWalkFrame);
    // Tested with or without --frames, since a single picture of the walk needs a frame on the
    // slider too.
    if (o.walkFrame < 0 || o.walkFrame > kLastWalkFrame)
        return fail(error, "--walk: " + std::to_string(o.walkFrame) + " is not a walk frame (0 to " + last + ")");
    // Without --frames the walk frame is no range, so it may stand beside --fly, --keys or
    // --turntable.
    if (!o.hasFrames)
        return true;
    // Names the first other range found, in this order; one is enough for the message.
    const char* other = o.hasFly ? "--fly" : o.hasKeys ? "--keys" : o.hasTurntable ? "--turntable" : nullptr;
    if (other != nullptr)
        return fail(error, std::string("--walk FIRST --frames COUNT is a walk range and cannot be combined with ")
                           + other + " (to start another range from a walk frame, save it with --walk N -o "
                           "start.pos and give --pos start.pos)");
    // The first frame is counted too, so the last one is walkFrame + frameCount - 1. From frame
    // 170, 11 frames end at 180 and pass, while 12 would end at 181. The message works out the
    // same limit as 180 + 1 - 170 = 11.
    if (o.frameCount < 1 || o.walkFrame + o.frameCount - 1 > kLastWalkFrame)
        return fail(error, "--frames: " + std::to_string(o.frameCount) + " is out of range for --walk "
                           + std::to_string(o.walkFrame) + " (1 to " + std::to_string(kLastWalkFrame + 1 - o.walkFrame)
                           + ": walk frames end at " + last + ")");
    return true;
}

}  // namespace

bool parseSize(const std::string& text, int& width, int& height, std::string* error)
{
    // An OUT_OF_RANGE result leaves the switch and gets the message after it; the other two
    // results return from inside.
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
    // The last dot starts the extension, so "fly.001.png" counts as a PNG.
    const std::string::size_type dot = path.rfind('.');
    const std::string::size_type slash = path.rfind('/');
    // A dot before the last slash belongs to a folder name: "run.png/fly" has no extension and
    // gives NO_OUTPUT.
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
    if (extension == ".mp4")
        return MP4_OUTPUT;
    if (extension == ".webm")
        return WEBM_OUTPUT;
    if (extension == ".gif")
        return GIF_OUTPUT;
    return NO_OUTPUT;
}

// Samples smooth the pictures GL draws: images, videos and contact sheets
// (not files without pixels), drawn that many times larger each way, which
// must stay within the largest drawing.
static bool checkDrawnSamples(const RenderOptions& o, std::string* error)
{
    // Worked out from the name here, because checkAllButRate sets o.kind only after the ray
    // tracing checks that lead to this one.
    const OutputKind kind = outputKindOf(o.output);
    const bool pictures = kind == BMP_OUTPUT || kind == PNG_OUTPUT || isVideoOutput(kind) || !o.contactSheet.empty();
    if (!pictures)
        return fail(error, "--samples smooths pictures: give a .bmp, .png or video -o, or --contact-sheet");
    // With 8 samples a side of 2048 is drawn at 16384 and passes; a side of 2049 would need 16392
    // and is refused.
    if (long(o.width) * o.samples > kMaxImageSide || long(o.height) * o.samples > kMaxImageSide)
        return fail(error, "--samples " + std::to_string(o.samples) + ": " + std::to_string(o.width) + "x"
                           + std::to_string(o.height) + " pictures would be drawn at "
                           + std::to_string(long(o.width) * o.samples) + "x" + std::to_string(long(o.height) * o.samples)
                           + ", more than " + std::to_string(kMaxImageSide) + " a side; use fewer samples");
    return true;
}

// Ray tracing makes pictures of the surfaces: not of .ray or .pos files,
// and not in the wireframe or flat modes, which the tracer has no picture of.
static bool checkRaytracing(const RenderOptions& o, std::string* error)
{
    // Applies to GL drawing as well, and the default of 1 passes. It comes first so that
    // checkDrawnSamples multiplies by a number already within range.
    if (o.samples < 1 || o.samples > kMaxRaytraceSamples)
        return fail(error, "--samples: " + std::to_string(o.samples) + " is out of range (1 to "
                           + std::to_string(kMaxRaytraceSamples) + ")");
    // Depends on the option being given, not on its value: an explicit --samples 1 for an .obj
    // file without a contact sheet is refused, while the same run without the option goes on.
    if (o.hasSamples && !o.raytrace && !checkDrawnSamples(o, error))
        return false;
    if (o.hasThreads && !o.raytrace)
        return fail(error, "--threads needs --raytrace (GL drawing takes --jobs)");
    if (o.hasThreads && (o.threads < 1 || o.threads > kMaxRaytraceThreads))
        return fail(error, "--threads: " + std::to_string(o.threads) + " is out of range (1 to "
                           + std::to_string(kMaxRaytraceThreads) + ")");
    // What follows binds the tracer alone; the option ranges above had to be tested for both ways
    // of drawing.
    if (!o.raytrace)
        return true;
    if (o.mode != NORMAL)
        return fail(error, "--raytrace traces the normal picture; --mode must be normal");
    const OutputKind kind = outputKindOf(o.output);
    // An empty -o passes here. Whether a contact sheet alone is output enough is settled later in
    // checkAllButRate.
    if (kind != BMP_OUTPUT && kind != PNG_OUTPUT && !o.output.empty())
        return fail(error, "--raytrace makes pictures: -o must be a .bmp or .png file");
    return true;
}

int raytraceThreadsPerProcess(const RenderOptions& options, int usableCpus)
{
    // An explicit count is per process and is not divided among the jobs.
    if (options.hasThreads)
        return options.threads;
    // Outside a range one process does the work, so jobs must not divide the CPUs.
    const int processes = isRange(options) ? options.jobs : 1;
    // The division rounds down: 16 CPUs for 3 jobs give 5 threads each. 2 CPUs for 4 jobs give 0,
    // which the outer max raises to 1. The inner max keeps a jobs value of 0 from dividing by
    // zero.
    return std::max(1, usableCpus / std::max(1, processes));
}

// A video is one file for a whole range, made in one process in order: no
// shards, nothing to resume. H.264 and VP9 need even sides (an odd size is
// refused rather than padded or cropped, so the video shows exactly the
// frames' pixels); a GIF's delays limit its rate.
static bool checkVideo(RenderOptions& o, std::string* error)
{
    const std::string& name = o.output;
    if (!isRange(o))
        return fail(error, "-o: '" + name + "' is a video of a range: give " + kRangeKinds);
    if (!o.shardText.empty())
        return fail(error, "--shard cannot write a video: render the shards' frames (e.g. -o frames/f%03d.png), "
                           "then encode them");
    if (o.resume)
        return fail(error, "--resume cannot continue a video: render the frames with --resume "
                           "(e.g. -o frames/f%03d.png), then encode them");
    std::string why;
    // A number field is refused even though it parses, because all frames go into the same file. A
    // successful parse also leaves the plain name in o.pattern.
    if (!o.pattern.parse(name, &why) || o.pattern.hasField())
        return fail(error, "-o: '" + name + "' is one video for the whole range; give a plain file name "
                           "(a % stands as %%)");
    // The caller has already tested isVideoOutput, so a kind that is neither MP4 nor WebM is a
    // GIF.
    const VideoFormat format = o.kind == MP4_OUTPUT ? VideoFormat::MP4
                               : o.kind == WEBM_OUTPUT ? VideoFormat::WEBM : VideoFormat::GIF;
    // The suggested size adds each side's remainder: 341x296 becomes 342x296, and an even side
    // stays as it is.
    if (videoNeedsEvenSize(format) && (o.width % 2 != 0 || o.height % 2 != 0))
        return fail(error, "--size: " + o.sizeText + ": .mp4 and .webm videos need an even width and height, e.g. "
                           + std::to_string(o.width + o.width % 2) + "x" + std::to_string(o.height + o.height % 2));
    // A size that parseSize accepts can still fail here: 16384x16384 gives 16512 x 16512 =
    // 272646144, over the limit in the message.
    if (!videoSizeFits(o.width, o.height))
        return fail(error, "--size: " + o.sizeText + " is too large for a video (FFmpeg takes (width + 128) x "
                           "(height + 128) under 268435456 pixels): draw PNG frames, or give a smaller size");
    // At 50 frames a second each delay is 2 hundredths of a second; a faster rate would need a
    // shorter one.
    if (format == VideoFormat::GIF && o.fps > kMaxGifFps) {
        char text[64];
        // %g prints 60 as "60", where std::to_string would give "60.000000".
        std::snprintf(text, sizeof text, "%g", o.fps);
        return fail(error, std::string("--fps: ") + text + " is too fast for a GIF (at most 50: its frame delays "
                           "are whole hundredths of a second, and players slow down shorter ones)");
    }
    return true;
}

int contactSheetSpacing(const RenderOptions& options)
{
    if (options.hasEvery)
        return options.every;
    // Rounds frameCount / 20 up in whole numbers, for counts from 1. 20 frames give 19 / 20 + 1 =
    // 1 and 21 give 2. The flight's 189 give 188 / 20 + 1 = 10, so frames 0, 10 and so on to 180
    // make 19 tiles.
    return (options.frameCount - 1) / 20 + 1;
}

// --fps: a rate only videos and animated files have.
static bool checkRate(const RenderOptions& o, std::string* error)
{
    // Looks at hasFps because fps holds its default of 40 in runs that never asked for a rate. A
    // single .glb is not animated, so --fps is refused for it.
    if (!o.hasFps || isVideoOutput(o.kind) || o.animated)
        return true;
    return fail(error, "--fps sets the rate of a video (.mp4, .webm, .gif) or of an animated .glb or .gltf (a range "
                       "into one name); it does nothing here");
}

// Kept apart from checkRate because it has several successful returns; with the rate tested by the
// caller, each of them still leads to that test.
static bool checkAllButRate(RenderOptions& o, std::string* error);

bool checkOptions(RenderOptions& o, std::string* error)
{
    // The order is needed: checkRate reads kind and animated, which the first call sets.
    return checkAllButRate(o, error) && checkRate(o, error);
}

static bool checkAllButRate(RenderOptions& o, std::string* error)
{
    // Comes before the sample and video checks, which calculate with width and height.
    if (!parseSize(o.sizeText, o.width, o.height, error))
        return false;

    // Case is ignored for the comparison, while the message repeats the text as the user typed it.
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

    // Done before the --frames test below, whose message subtracts flyFirst from kFlightFrames:
    // with flyFirst at most 188, the limit it names is at least 1.
    if (o.hasFly && (o.flyFirst < 0 || o.flyFirst >= kFlightFrames))
        return fail(error, "--fly: " + std::to_string(o.flyFirst) + " is not a fly frame (0 to "
                           + std::to_string(kFlightFrames - 1) + ")");
    // checkWalk goes first, so a walk range joined to another range is refused before the posed
    // checks. checkPosedRange may set frameCount from the turntable, and the output name checks at
    // the end depend on that count.
    if (!checkWalk(o, error) || !checkPosedRange(o, error))
        return false;
    // --frames makes a range out of --walk, but not by itself; it must have something to count.
    if (o.hasFrames && !isRange(o))
        return fail(error, std::string("--frames needs a range: ") + kRangeKinds);
    // Without --frames the count is 1 and passes. From fly frame 180 at most 9 frames fit, 180 to
    // 188.
    if (o.hasFly && (o.frameCount < 1 || o.flyFirst + o.frameCount > kFlightFrames))
        return fail(error, "--frames: " + std::to_string(o.frameCount) + " is out of range for --fly "
                           + std::to_string(o.flyFirst) + " (1 to " + std::to_string(kFlightFrames - o.flyFirst)
                           + ": the flight plays from the Fly slider's frame and ends at frame "
                           + std::to_string(kFlightFrames - 1) + ")");
    if (o.jobs < 1 || o.jobs > kMaxJobs)
        return fail(error, "--jobs: " + std::to_string(o.jobs) + " is out of range (1 to "
                           + std::to_string(kMaxJobs) + ")");
    if (o.jobs > 1 && !isRange(o))
        return fail(error, std::string("--jobs needs a range (a single picture is drawn by one process): ")
                               + kRangeKinds);

    if (!o.contactSheet.empty()) {
        if (!isRange(o))
            return fail(error, std::string("--contact-sheet needs a range: ") + kRangeKinds);
        if (outputKindOf(o.contactSheet) != PNG_OUTPUT)
            return fail(error, "--contact-sheet: '" + o.contactSheet + "' must be a .png file");
    }
    if (o.hasEvery) {
        if (o.contactSheet.empty())
            return fail(error, "--every needs --contact-sheet FILE");
        // contactSheetSpacing hands this value on as it is, so a spacing of 0 has to be stopped
        // here.
        if (o.every < 1)
            return fail(error, "--every: " + std::to_string(o.every) + " must be at least 1");
    }

    // Must follow the mode and size steps, since it tests o.mode and multiplies width and height
    // by the samples.
    if (!checkRaytracing(o, error))
        return false;
    // Written as a negated "inside the range" so that a NaN, which compares false with both
    // limits, is refused too.
    if (!(o.fps >= kMinFps && o.fps <= kMaxFps)) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", o.fps);
        return fail(error, std::string("--fps: ") + text + " is out of range (1 to 240 frames a second; a GIF at "
                           "most 50)");
    }

    // Set before the remaining output checks, which read o.kind, as checkRate does afterwards.
    o.kind = outputKindOf(o.output);
    // With no -o the kind is NO_OUTPUT, so --transparent is refused for a contact sheet alone.
    if (o.transparent && (o.kind != PNG_OUTPUT || o.raytrace))
        return fail(error, o.raytrace ? "--transparent cannot be combined with --raytrace"
                                      : "--transparent writes PNG with alpha: -o must be a .png file (or pattern)");
    // A contact sheet can be the whole output; kind then stays NO_OUTPUT and no name pattern is
    // parsed.
    if (o.output.empty()) {
        if (o.contactSheet.empty())
            return fail(error, "no output: give -o OUTPUT (.bmp, .png, .ray, .pos, .glb, .gltf, .obj, .mp4, .webm "
                               "or .gif)");
        return true;
    }
    // The empty name has been dealt with above, so NO_OUTPUT now means an extension that is not
    // known.
    if (o.kind == NO_OUTPUT)
        return fail(error, "-o: '" + o.output + "' does not end in .bmp, .png, .ray, .pos, .glb, .gltf, .obj, .mp4, "
                           ".webm or .gif");
    // Videos leave here because the rule below, which asks for a number field, is the opposite of
    // theirs; checkVideo parses the name itself.
    if (isVideoOutput(o.kind))
        return checkVideo(o, error);

    if (!isRange(o))
        return true;   // a single output name is used as it is
    // --keys alone: the count comes from the keys file, read later.
    const bool countFromKeys = o.hasKeys && !o.hasFrames && !o.hasTurntable;
    std::string why;
    // Fills in o.pattern, whose hasField decides below between one file for the range and one for
    // each frame.
    if (!o.pattern.parse(o.output, &why))
        return fail(error, "-o: '" + o.output + "' is not a usable name pattern: " + why);
    // A range of meshes into one name is one animated file.
    o.animated = (o.kind == GLB_OUTPUT || o.kind == GLTF_OUTPUT) && !o.pattern.hasField()
                 && (o.frameCount > 1 || countFromKeys);
    if (o.animated)
        return checkAnimatedOutput(o, error);
    // A range known to be one frame, such as --fly 10 without --frames, may keep a plain name.
    // With --keys alone the field is required even if the file turns out to hold one frame,
    // because the count is still unknown.
    if (!o.pattern.hasField() && (o.frameCount > 1 || countFromKeys))
        return fail(error, "-o: '" + o.output + "' needs one number field such as %03d for "
                           + (countFromKeys ? std::string("a keyed range") : std::to_string(o.frameCount) + " frames")
                           + ", e.g. frames/fly%03d.png");
    return true;
}
