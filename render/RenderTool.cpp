// The renderer's steps: inputs and output folders are checked before any
// drawing, then one image or a range is drawn and written.
#include "render/RenderTool.h"

#include "cli/ToolChecks.h"
#include "app/Controls.h"
#include "app/ModelerApplication.h"
#include "cli/ProgressMeter.h"
#include "cli/TestHold.h"
#include "creature/CreatureView.h"
#include "draw/DrawSettings.h"
#include "render/FlightStart.h"
#include "render/InputsNotOutputs.h"
#include "render/PoseCommand.h"
#include "render/RunSummary.h"
#include "ranges/ContactSheet.h"
#include "capture/DataLookup.h"
#include "workers/FrameCounting.h"
#include "capture/HeadlessScene.h"
#include "ranges/KeyFile.h"
#include "capture/PosedRange.h"
#include "capture/PositionWarnings.h"
#include "workers/RangeRender.h"
#include "ranges/RangeSettings.h"
#include "ranges/Shard.h"
#include "render/SheetFromFrames.h"
#include "render/VideoFromFrames.h"
#include "workers/StopSignals.h"
#include "io/AtomicFile.h"
#include "io/InputFile.h"
#include "io/Png.h"
#include "mesh/ObjWriter.h"
#include "mesh/GltfWriter.h"
#include "mesh/MeshAnimation.h"
#include "raytrace/CpuBudget.h"
#include "raytrace/PictureParts.h"
#include "video/VideoFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <set>
#include <sys/stat.h>

static_assert(kMaxKeyFrame + 1 == kMaxPosedFrames, "every key frame must fit a keyed range");

namespace {

RenderStatus failure(const std::string& message)
{
    if (stopRequested())
        return RENDER_FAILED;   // the tool reports the stop itself
    std::fprintf(stderr, "modeler-render: %s\n", message.c_str());
    return RENDER_FAILED;
}

bool readPositionFile(const std::string& path, PositionData& position, std::string* error)
{
    std::string text, why;
    if (!readInputFile(path, kPositionFileCap, "a position file", text, &why)) {
        *error = "cannot read position file '" + path + "': " + why;
        return false;
    }
    std::istringstream in(text);
    if (!readPosition(in, unsigned(NUM_CONTROLS), position)) {
        *error = "position file '" + path + "' does not start with the seven camera numbers";
        return false;
    }
    return true;
}

// One line on standard error for each value of the position file outside
// its control's range that the open keeps (the walk frame the open applies
// writes over some; those are the walk's, not the file's).
void warnOutOfRange(const std::string& path, const PositionData& position, const std::vector<bool>& walkWrote)
{
    for (const std::string& line : outOfRangeWarnings(position, walkWrote))
        std::fprintf(stderr, "modeler-render: warning: '%s': %s\n", path.c_str(), line.c_str());
}

// A contact sheet may not take the name of one of the range's own files,
// which it would silently replace.
bool checkSheetName(const RenderOptions& options, const std::set<std::string>& outputs, std::string* error)
{
    std::set<std::string> names = outputs;
    if (options.kind == OBJ_OUTPUT)
        for (const std::string& path : outputs) {
            names.insert(materialPathFor(path));
            names.insert(texturePathFor(path));
        }
    if (names.count(options.contactSheet) == 0)
        return true;
    *error = "--contact-sheet: '" + options.contactSheet + "' is also the name of one of the range's files";
    return false;
}

// One shard of a ray traced picture: its bands, traced, into the part file
// beside the picture; the run's settings record is the parts' fingerprint.
RenderStatus renderPicturePart(HeadlessScene& scene, const RenderOptions& options, const RangeSettings& settings)
{
    ProgressMeter progress(pictureProgressStyle("modeler-render", options.quiet));
    scene.setRaytraceProgress([&](int done, int total) { progress.update(done, total); });
    const std::vector<unsigned char> pixels = scene.drawAndCapture();
    scene.setRaytraceProgress(nullptr);
    progress.finish();
    if (stopRequested())
        return RENDER_FAILED;
    if (pixels.empty())
        return failure("cannot write '" + options.output + "': " + kOverflowMessage);
    PicturePart part;
    part.width = options.width;
    part.height = options.height;
    part.index = options.shardIndex;
    part.count = options.shardCount;
    std::string error;
    part.run = runFingerprint({}, settings.text(), &error);
    if (!writePicturePart(options.output, part, pixels.data(), &error))
        return failure(error);
    return RENDER_OK;
}

// A large picture drawn band by band: a PNG is encoded as the bands come, a
// BMP (bottom row first in its file) gathered and written at the end.
RenderStatus renderPictureInBands(HeadlessScene& scene, const RenderOptions& options)
{
    std::string error;
    PngRowWriter png;
    const bool isPng = options.kind == PNG_OUTPUT;
    if (isPng && !png.open(options.output.c_str(), options.width, options.height, &error, scene.transparent()))
        return failure("cannot write '" + options.output + "': " + error);
    std::vector<unsigned char> bmp;   // top row first, for a BMP
    ProgressMeter progress(pictureProgressStyle("modeler-render", options.quiet));
    const int bands = (options.height + scene.bandRows() - 1) / scene.bandRows();
    int done = 0;   // bands
    const std::size_t rowBytes = std::size_t(options.width) * 3;
    const bool drawn = scene.drawInBands([&](const unsigned char* rgb, const unsigned char* alpha, int rows) {
        if (stopRequested())
            return false;
        if (!isPng) {
            bmp.insert(bmp.end(), rgb, rgb + rowBytes * std::size_t(rows));
        } else {
            std::vector<unsigned char> rgba;
            std::vector<const unsigned char*> lines;
            if (alpha != nullptr) {   // RGBA rows for an alpha PNG
                rgba.resize(std::size_t(options.width) * std::size_t(rows) * 4);
                for (std::size_t p = 0; p < std::size_t(options.width) * std::size_t(rows); ++p) {
                    std::copy(rgb + p * 3, rgb + p * 3 + 3, rgba.begin() + std::ptrdiff_t(p * 4));
                    rgba[p * 4 + 3] = alpha[p];
                }
            }
            for (int y = 0; y < rows; ++y)
                lines.push_back(alpha != nullptr ? rgba.data() + std::size_t(y) * std::size_t(options.width) * 4
                                                 : rgb + std::size_t(y) * rowBytes);
            png.write(lines.data(), rows);
        }
        progress.update(++done, bands);
        return true;
    });
    progress.finish();
    if (!drawn)
        return RENDER_FAILED;   // stopped: the tool reports it; the PNG is abandoned
    bool written = false;
    if (isPng) {
        written = png.finish(&error);
    } else {
        std::vector<unsigned char> bottomUp(bmp.size());
        for (int y = 0; y < options.height; ++y)
            std::copy(bmp.begin() + std::ptrdiff_t(rowBytes * std::size_t(y)),
                      bmp.begin() + std::ptrdiff_t(rowBytes * std::size_t(y + 1)),
                      bottomUp.begin() + std::ptrdiff_t(rowBytes * std::size_t(options.height - 1 - y)));
        written = writeImage(options.kind, options.output.c_str(), options.width, options.height, bottomUp.data(),
                             &error);
    }
    if (!written)
        return failure("cannot write '" + options.output + "': " + error);
    return RENDER_OK;
}

RenderStatus renderSingle(HeadlessScene& scene, const RenderOptions& options, const RangeSettings& settings)
{
    holdAt("frames", stopFlag());
    if (stopRequested())
        return RENDER_FAILED;
    std::string error;
    if (!scene.createContext(&error))
        return failure(error);
    scene.primeContext();
    if (!options.shardText.empty())
        return renderPicturePart(scene, options, settings);
    if (scene.bandRows() > 0)
        return renderPictureInBands(scene, options);
    const char* path = options.output.c_str();
    bool ok = true;
    switch (options.kind) {
    case BMP_OUTPUT:
    case PNG_OUTPUT: {
        // A ray traced picture can take a while: its tiles show as progress.
        ProgressMeter progress(pictureProgressStyle("modeler-render", options.quiet));
        if (options.raytrace)
            scene.setRaytraceProgress([&](int done, int total) { progress.update(done, total); });
        const std::vector<unsigned char> pixels = scene.drawAndCapture();
        scene.setRaytraceProgress(nullptr);
        progress.finish();
        if (stopRequested())   // a ray traced picture may have been left unfinished
            return RENDER_FAILED;
        if (pixels.empty())
            return failure("cannot write '" + options.output + "': " + kOverflowMessage);
        const std::vector<unsigned char> alpha = options.transparent ? scene.drawnMask() : std::vector<unsigned char>();
        ok = writeImage(options.kind, path, scene.width(), scene.height(), pixels.data(), &error,
                        alpha.empty() ? nullptr : alpha.data());
        break;
    }
    case RAY_OUTPUT:
        ok = scene.saveRay(path, &error);
        break;
    case GLB_OUTPUT:
    case GLTF_OUTPUT:
    case OBJ_OUTPUT:
        ok = scene.saveMesh(options.kind, path, &error);
        break;
    case POS_OUTPUT:
        scene.draw();
        ok = scene.savePosition(path, &error);   // the state after the draw
        break;
    case NO_OUTPUT:
    case MP4_OUTPUT:   // not reached: a video is of a range
    case WEBM_OUTPUT:
    case GIF_OUTPUT:
        break;
    }
    if (!ok)
        return failure("cannot write '" + options.output + "': " + error);
    return RENDER_OK;
}

// The range's plan: the flight's, or a posed range's when `posed` is given.
RangePlan makePlan(const RenderOptions& options, const PosedRange* posed)
{
    RangePlan plan;
    plan.posed = posed;
    plan.first = options.hasFly ? options.flyFirst : isWalkRange(options) ? options.walkFrame : 0;
    plan.count = options.frameCount;
    plan.kind = options.kind;
    plan.pattern = &options.pattern;
    plan.jobs = options.jobs;
    plan.every = contactSheetSpacing(options);
    plan.quiet = options.quiet;
    return plan;
}

// A GIF holds its frames in memory until its palette is made. False, with
// the message on standard error, when `frames` of the run's size are too many.
bool gifFits(const RenderOptions& options, int frames)
{
    const double gifBytes = 3.0 * options.width * options.height * frames;
    if (options.kind != GIF_OUTPUT || gifBytes <= kMaxGifFrameBytes)
        return true;
    std::fprintf(stderr, "modeler-render: -o: a GIF holds its frames in memory until its palette is made; "
                         "%d frames of %dx%d are too many (at most 2 GiB of frames): use .mp4 or .webm, "
                         "fewer frames or a smaller --size\n", frames, options.width, options.height);
    return false;
}

int sheetTiles(const RangePlan& plan) { return (plan.count - 1) / plan.every + 1; }   // no overflow for any --every

std::string sheetTooLarge(const RenderOptions& options, const RangePlan& plan)
{
    return "--contact-sheet: " + std::to_string(sheetTiles(plan)) + " tiles of " + std::to_string(options.width) + "x"
           + std::to_string(options.height) + " make too large a picture";
}

// --check: what a run that got this far would still refuse, then the line
// saying what it would write. Nothing is drawn or written.
RenderStatus checkedRun(const RenderOptions& options, const RangePlan& plan, const std::string& missingFolder)
{
    if (isRange(options) && !gifFits(options, plan.count))
        return RENDER_USAGE;
    if (!options.contactSheet.empty() && !ContactSheet::fits(sheetTiles(plan), options.width, options.height))
        return failure(sheetTooLarge(options, plan));
    std::printf("%s\n", describeRun(options, plan, missingFolder).c_str());
    return RENDER_OK;
}

// Every file the run reads. The --pos file is left out when the output is
// a position file: its read ends before the save begins, so a pose may be
// edited in place.
std::vector<InputFile> inputFiles(const RenderOptions& options, const std::vector<KeyLine>& keys,
                                  const PosedRange* posed)
{
    std::vector<InputFile> inputs;
    const std::string texture = groundTextureFile(options.dataFolder, options.noTexture);
    if (!texture.empty())
        inputs.push_back({texture, "the ground texture"});
    if (!options.positionFile.empty() && options.kind != POS_OUTPUT)
        inputs.push_back({options.positionFile, "the --pos file"});
    if (options.hasKeys)
        inputs.push_back({options.keysFile, "the --keys file"});
    for (const KeyLine& key : keys)
        inputs.push_back({key.path, "a position file of the --keys file"});
    if (!options.sheetFrom.empty()) {
        const RangePlan plan = makePlan(options, posed);
        for (int i = 0; i < plan.count; ++i)
            inputs.push_back({options.sheetFromPattern.format(plan.frameNumber(i)), "a frame --from reads"});
    }
    return inputs;
}

// The outputs with an OBJ's materials and texture beside it.
std::set<std::string> withCompanions(const RenderOptions& options, const std::set<std::string>& outputs)
{
    std::set<std::string> names = outputs;
    if (options.kind == OBJ_OUTPUT)
        for (const std::string& path : outputs)
            if (path != options.contactSheet) {
                names.insert(materialPathFor(path));
                names.insert(texturePathFor(path));
            }
    return names;
}

// The files a run writes whole, one each (a picture, a mesh set, a video, an
// animated file, a contact sheet), whose temporaries a stopped or killed run
// may have left under their recognisable names: the next run over the same
// output removes them. (A range's frames are left to --resume: a shard
// running beside this run may be writing them.)
std::vector<std::string> singleFileOutputs(const RenderOptions& options)
{
    std::set<std::string> files;
    if (options.kind != NO_OUTPUT && (!isRange(options) || isVideoOutput(options.kind) || options.animated))
        files.insert(isVideoOutput(options.kind) ? options.pattern.format(0) : options.output);
    if (!options.contactSheet.empty())
        files.insert(options.contactSheet);
    files = withCompanions(options, files);
    return std::vector<std::string>(files.begin(), files.end());
}

// Where the flight starts playing: the Fly slider's frame after --pos and
// --set. False, with the usage message printed, when --fly comes before it.
bool findFlightStart(const RenderOptions& options, const PositionData& position, int* start)
{
    std::string from, error;
    const double slider = flySliderValue(options.positionFile.empty() ? nullptr : &position, options.pose, &from);
    if (checkFlightStart(slider, from, options.flyFirst, start, &error))
        return true;
    std::fprintf(stderr, "modeler-render: %s\n", error.c_str());
    return false;
}

// Every output name, checked before anything is drawn: none over an input
// or over another of the run's files, every folder there; the leftovers of
// a killed run removed, the contact sheet's folder tried.
RenderStatus checkOutputs(const RenderOptions& options, const std::vector<KeyLine>& keys, const PosedRange* posed,
                          std::string* missingFolder)
{
    std::string error;
    std::set<std::string> outputs, written;   // every output of the range; those this run writes
    if (options.kind != NO_OUTPUT) {
        if (isVideoOutput(options.kind)) {
            outputs.insert(options.pattern.format(0));   // one file: "%%" made '%'
            written = outputs;
        } else if (!isRange(options)) {
            outputs.insert(options.output);
            written = outputs;
        } else {
            const RangePlan plan = makePlan(options, posed);
            int begin = 0, end = options.frameCount;
            if (!options.shardText.empty())
                shardSlice(options.frameCount, options.shardIndex, options.shardCount, begin, end);
            for (int i = 0; i < options.frameCount; ++i) {
                outputs.insert(options.pattern.format(plan.frameNumber(i)));
                if (i >= begin && i < end)
                    written.insert(options.pattern.format(plan.frameNumber(i)));
            }
        }
    }
    if (!options.contactSheet.empty() && !checkSheetName(options, outputs, &error)) {
        std::fprintf(stderr, "modeler-render: %s\n", error.c_str());
        return RENDER_USAGE;
    }
    if (!options.contactSheet.empty()) {
        outputs.insert(options.contactSheet);
        written.insert(options.contactSheet);
    }
    if (!checkInputsAreNotOutputs(inputFiles(options, keys, posed), withCompanions(options, outputs), &error)) {
        std::fprintf(stderr, "modeler-render: %s\n", error.c_str());
        return RENDER_USAGE;
    }
    for (const std::string& path : outputs)
        if (!checkOutputPath(path, &error, options.check ? missingFolder : nullptr))
            return failure(error);
    if (options.check)
        return RENDER_OK;   // --check writes and removes nothing
    AtomicFile::removeLeftovers(singleFileOutputs(options));
    // Whether every file can be written (the folder takes new files, the
    // name is not a device or a FIFO) is found out now, by making and
    // dropping its temporary, so a run fails in its first second or not
    // for that reason. A shard tries its own frames only.
    for (const std::string& path : withCompanions(options, written)) {
        AtomicFile probe;
        if (!probe.open(path.c_str()))
            return failure("cannot write '" + path + "': " + probe.error());
    }
    return RENDER_OK;
}

RenderStatus renderRangeOutputs(HeadlessScene& scene, const RenderOptions& options, const PosedRange* posed,
                                const RangeSettings& settings)
{
    RangePlan plan = makePlan(options, posed);
    ContactSheet sheet;
    if (!options.contactSheet.empty()) {
        if (!sheet.init(sheetTiles(plan), options.width, options.height))
            return failure(sheetTooLarge(options, plan));
        plan.sheet = &sheet;
    }

    std::string error;
    SettingsCheck check;
    const bool frames = options.kind != NO_OUTPUT && !isVideoOutput(options.kind) && !options.animated;   // a file a frame
    if (frames && !checkSettingsRecord(options, plan, settings, check, &error))
        return failure(error);
    // A kept .ray or OBJ must hold every record a frame writes: counted from a draw.
    FrameContents contents;
    contents.controls = NUM_CONTROLS;
    bool keepFrames = check.sameSettings;
    std::string whyNot = check.note;
    if (options.resume && keepFrames && (options.kind == RAY_OUTPUT || options.kind == OBJ_OUTPUT))
        keepFrames = countFrameContents(scene, plan, contents, &whyNot);
    const RangeSelection selection = chooseRangeWork(options, plan, contents, keepFrames, whyNot);   // shard, resume
    plan.selection = &selection;

    MeshAnimation animation;
    if (options.animated)
        plan.animation = &animation;
    VideoFile video;
    if (!gifFits(options, plan.count))
        return RENDER_USAGE;
    if (isVideoOutput(options.kind)) {
        const VideoFormat format = options.kind == MP4_OUTPUT ? VideoFormat::MP4
                                   : options.kind == WEBM_OUTPUT ? VideoFormat::WEBM : VideoFormat::GIF;
        if (!video.open(format, options.pattern.format(0), options.width, options.height, options.fps, &error))
            return failure("cannot write '" + options.output + "': " + error);
        plan.video = &video;
    }
    const bool drawn = renderRange(scene, plan, &error);
    std::string recordError;
    const bool recorded = !frames || finishSettingsRecord(options, plan, settings, check, drawn, &recordError);
    if (!drawn)
        return error.empty() ? RENDER_FAILED : failure(error);
    if (!recorded)
        return failure(recordError);
    if (plan.video != nullptr && !video.finish(&error))
        return failure("cannot write '" + options.output + "': " + error);
    if (options.animated
        && !writeAnimatedGltf(animation, options.fps, options.output, options.kind == GLB_OUTPUT, &error))
        return failure("cannot write '" + options.output + "': " + error);
    if (plan.sheet != nullptr && !sheet.writePng(options.contactSheet.c_str(), &error))
        return failure("cannot write '" + options.contactSheet + "': " + error);
    return RENDER_OK;
}

}  // namespace

RenderStatus runRenderTool(const RenderOptions& checkedOptions)
{
    RenderOptions options = checkedOptions;
    std::string error;
    PositionData position;
    if (!options.positionFile.empty() && !readPositionFile(options.positionFile, position, &error))
        return failure(error);
    int flightStart = 0;   // the frame the flight plays from
    if (options.hasFly && !findFlightStart(options, position, &flightStart))
        return RENDER_USAGE;
    std::vector<KeyLine> keys;
    std::vector<PositionData> keyPositions;
    if (options.hasKeys) {
        if (!readKeyFile(options.keysFile, keys, &error)
            || !readKeyPositions(options.keysFile, keys, keyPositions, &error))
            return failure(error);
        if (!options.hasFrames && !options.hasTurntable)
            options.frameCount = keys.back().frame + 1;   // up to the last key
    }
    PosedRange posed;
    const PosedRange* posedOrNull = isPosedRange(options) ? &posed : nullptr;

    std::string missingFolder;   // --check only: an output folder still to be made
    const RenderStatus outputsChecked = checkOutputs(options, keys, posedOrNull, &missingFolder);
    if (outputsChecked != RENDER_OK)
        return outputsChecked;
    if (options.check && !options.sheetFrom.empty())
        return checkedRun(options, makePlan(options, posedOrNull), missingFolder);
    if (!options.sheetFrom.empty()) {   // frames on disk: a video, a contact sheet or both
        const RangePlan plan = makePlan(options, posedOrNull);
        const RenderStatus status = isVideoOutput(options.kind) ? encodeVideoFromFrames(options, plan) : RENDER_OK;
        if (status != RENDER_OK || options.contactSheet.empty())
            return status;
        return makeSheetFromFrames(options, plan);
    }

    // Pictures and meshes show the ground's texture; .ray and .pos files hold no ground.
    const bool pictures = (options.kind != RAY_OUTPUT && options.kind != POS_OUTPUT && options.kind != NO_OUTPUT)
                          || !options.contactSheet.empty();
    RangeInputs inputs;
    if (!chooseGroundTexture(options.dataFolder, options.noTexture, pictures, &error, &inputs.groundTexture))
        return failure(error);
    for (const KeyLine& key : keys)
        inputs.keyPositions.push_back(key.path);
    if (options.check)
        return checkedRun(options, makePlan(options, posedOrNull), missingFolder);
    inputs.flightStart = flightStart;
    const RangeSettings settings = rangeSettingsOf(options, inputs);

    HeadlessScene scene;
    scene.init(options.width, options.height, options.raytrace ? 1 : options.samples);   // the tracer samples on its own
    scene.setTransparent(options.transparent);
    if (!isRange(options) && !options.raytrace && (options.kind == PNG_OUTPUT || options.kind == BMP_OUTPUT))
        scene.setBandRows(HeadlessScene::bandRowsFor(options.width, options.height, options.samples));
    if (options.raytrace) {
        RaytraceSettings raytrace;
        raytrace.samples = options.samples;
        raytrace.cancel = stopFlag();
        raytrace.threads = raytraceThreadsPerProcess(options, usableCpuCount());
        if (!isRange(options)) {   // one picture in bands: this shard's only
            raytrace.bandShard = options.shardIndex;
            raytrace.bandShards = options.shardCount;
        }
        scene.setRaytrace(true, raytrace);
    }
    setRenderMode(options.mode);
    setQuality(options.quality);
    // The pose: the position file opened as the modeler opens it, then
    // --set and the camera options, then the walk played up to its frame.
    if (!options.positionFile.empty())
        warnOutOfRange(options.positionFile, position, scene.openPosition(position));
    applyPoseOptions(options.pose, *scene.view()->camera);
    ModelerApplication* app = ModelerApplication::instance();
    if (options.hasWalk && !isWalkRange(options))
        scene.playWalkTo(options.walkFrame);
    if (!isRange(options))
        return renderSingle(scene, options, settings);
    if (posedOrNull != nullptr) {   // animation stays off
        posed.setBase(scene.saveState());
        if (isWalkRange(options))
            posed.setWalkRange(scene, options.walkFrame, options.frameCount);
        if (!keys.empty())
            posed.setKeys(scene, keys, keyPositions);
        if (options.hasTurntable)
            posed.setTurntable(options.turntable);
        return renderRangeOutputs(scene, options, &posed, settings);
    }

    // The flight as played: from the frame the slider stands at, one frame
    // a draw, up to the range's first frame (the scripts run without drawing).
    app->setAnimating(true);
    for (int frame = flightStart; frame < options.flyFirst; ++frame)
        scene.runScripts();
    return renderRangeOutputs(scene, options, nullptr, settings);
}
