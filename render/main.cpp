// modeler-render: draws the modeler's creature with no display at all and
// writes BMP, PNG, ray scene or position files. The command line is read by
// CLI11 through the tools' shared command-line reader.
#include "cli/CommandLine.h"
#include "cli/ToolChecks.h"
#include "io/AtomicFile.h"
#include "raytrace/PictureParts.h"
#include "render/PoseCommand.h"
#include "ranges/RangeSelection.h"
#include "ranges/RenderOptions.h"
#include "render/ControlList.h"
#include "render/RenderTool.h"
#include "render/SheetFromFrames.h"
#include "workers/StopSignals.h"

#include <cstdio>
#include <cstring>
#include <new>

#ifndef MODELER_VERSION
// Used when the build defines no version; --version then prints "modeler-render unknown".
#define MODELER_VERSION "unknown"
#endif

namespace {

// The option groups of --help, in the order they are shown.
const char* const kGroupOutput = "Output";
const char* const kGroupMotion = "Motion";
const char* const kGroupPose = "Pose and camera";
const char* const kGroupPicture = "Picture";
const char* const kGroupRanges = "Ranges and farms";

// Each add_option() here and in the functions below binds a field of o by reference, and parsing
// writes straight into it. So o must outlive the parse, and a field keeps its default when its
// option is not given.
void describeOutputOptions(CLI::App& app, RenderOptions& o)
{
    app.add_option("-o,--output", o.output,
                   ".bmp | .png | .ray | .pos | .glb | .gltf | .obj by extension; for a range a pattern with one integer "
                   "field, e.g. frames/fly%03d.png (field = fly or walk frame number; for --keys and "
                   "--turntable the frame from 0), or one video of the whole range: .mp4 (H.264), "
                   ".webm (VP9) or .gif (.mp4 and .webm need an even width and height: an odd --size is refused), "
                   "or one animated .glb or .gltf of the whole range (a name without a number field)")
        ->type_name("PATH")
        ->group(kGroupOutput);
    app.add_option("--contact-sheet", o.contactSheet, "with a range: one PNG grid of every k-th frame")
        ->type_name("FILE")
        ->group(kGroupOutput);
    // The field alone cannot tell a given spacing from the default, so main() records that apart
    // in hasEvery.
    app.add_option("--every", o.every, "contact sheet spacing (default: at most 20 tiles)")
        ->type_name("K")
        ->group(kGroupOutput);
    // At the default of 40 a GIF frame lasts 100 / 40 = 2.5 hundredths of a second, which no
    // single whole delay can give, so delays of different lengths have to average out to it. At 50
    // each delay is just 2 hundredths.
    app.add_option("--fps", o.fps, "frames a second (1 to 240) of a video (default 40; a GIF at most 50, its delays "
                                   "whole hundredths of a second that keep the rate on average), or of an "
                                   "animated .glb or .gltf: frame k is its animation at k / RATE seconds")
        ->type_name("RATE")
        ->group(kGroupOutput);
    // The pointer is kept because --no-texture below names this option as the one it excludes;
    // --data must therefore be added first.
    CLI::Option* data = app.add_option("--data", o.dataFolder,
                                       "folder holding Textures/grass.bmp (default: the working directory, "
                                       "then the installed data folder, then the source tree)")
                            ->type_name("DIR")
                            ->group(kGroupOutput);
    // With excludes(), CLI11 itself turns the two options given together into a parse error, so no
    // later check is needed for that pair.
    app.add_flag("--no-texture", o.noTexture, "draw the ground untextured on purpose (not with --data)")
        ->excludes(data)
        ->group(kGroupOutput);
}

void describeMotionOptions(CLI::App& app, RenderOptions& o)
{
    // With --frames the walk becomes a range: --walk 10 --frames 5 covers walk frames 10 to 14.
    app.add_option("--walk", o.walkFrame,
                   "play the walk to frame N (0 to 180) as dragging its slider does: from the frame the slider "
                   "holds (0, or --pos's) one frame at a time, the scripts run at each; with --frames COUNT a walk "
                   "range, frames N to N+COUNT-1 (field = walk frame)")
        ->type_name("N")
        ->group(kGroupMotion);
    // This help text breaks off with "..." and the one of --frames takes it up again, so the two
    // options must stay next to each other in this order.
    app.add_option("--fly", o.flyFirst,
                   "flight range: the flight played with animation on from the Fly slider's frame (0, --pos's, "
                   "or --set 'Animate - Fly!=S'), frames FIRST (S to 188) onwards ...")
        ->type_name("FIRST")
        ->group(kGroupMotion);
    // One count serves several kinds of range, and its default depends on which one is chosen.
    // That is why hasFrames matters: checkSheetFromFrames(), for one, treats a turntable without
    // --frames as having as many frames as its own count.
    app.add_option("--frames", o.frameCount,
                   "... and draw COUNT frames, one draw per frame (default 1; with --keys up to the "
                   "last key, with --turntable one turn)")
        ->type_name("COUNT")
        ->group(kGroupMotion);
    app.add_option("--keys", o.keysFile,
                   "keyed range: one key a line, FRAME PATH [step|linear|smooth] (default linear), "
                   "PATH a position file relative to FILE's folder; values hold before the first key "
                   "and after the last")
        ->type_name("FILE")
        ->group(kGroupMotion);
    app.add_option("--turntable", o.turntable,
                   "the camera once round its look-at point in COUNT frames (adds to --keys' azimuth)")
        ->type_name("COUNT")
        ->group(kGroupMotion);
}

// Size, mode and quality are stored as plain text here, so the parser takes any word for them; an
// unknown one is not refused at this stage.
void describePictureOptions(CLI::App& app, RenderOptions& o)
{
    app.add_option("--size", o.sizeText, "image size, default 340x296 (the modeler's view)")
        ->type_name("WxH")
        ->group(kGroupPicture);
    app.add_option("--mode", o.modeText, "normal | flat | wireframe (default normal)")->type_name("MODE")
        ->group(kGroupPicture);
    app.add_option("--quality", o.qualityText, "high | medium | low | poor (default medium)")
        ->type_name("Q")
        ->group(kGroupPicture);
    app.add_flag("--transparent", o.transparent,
                 "PNG with alpha: 0 where nothing is drawn, 255 on the creature and the ground")
        ->group(kGroupPicture);
    app.add_flag("--raytrace", o.raytrace,
                 "ray trace every picture (creature, textured ground, the view's two lights, shadows)")
        ->group(kGroupPicture);
    // With N = 4 a GL picture of 340x296 is drawn at 1360x1184 and averaged down, and a ray traced
    // one takes 16 rays for each pixel. Cost therefore grows with the square of N.
    app.add_option("--samples", o.samples, "N x N samples per pixel (1 to 16, default 1): smooth edges; GL "
                   "pictures are drawn N times larger each way and averaged, --transparent's alpha "
                   "becomes each pixel's coverage; with --raytrace, N x N rays a pixel")
        ->type_name("N")
        ->group(kGroupPicture);
    app.add_option("--threads", o.threads,
                   "with --raytrace: tracing threads per process (default: the CPUs this process may\n"
                   "use, by its affinity and cgroup CPU quota, shared among the --jobs workers)")
        ->type_name("N")
        ->group(kGroupPicture);
}

void describeRangeOptions(CLI::App& app, RenderOptions& o)
{
    app.add_option("--jobs", o.jobs, "worker processes for a range (default 1)")->type_name("N")
        ->group(kGroupRanges);
    // Kept as text, and an empty text means that no shard was asked for; joinParts() and
    // checkSheetFromFrames() both test it that way.
    app.add_option("--shard", o.shardText,
                   "draw only the K-th (from 0) of N nearly equal, contiguous slices of the range, "
                   "e.g. $SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT")
        ->type_name("K/N")
        ->group(kGroupRanges);
    app.add_flag("--resume", o.resume,
                 "keep the range's outputs that are already complete and were made with this run's "
                 "settings (every option that changes a frame: size, mode, quality, the pose, the camera, "
                 "--transparent, the inputs; recorded in a hidden .PATTERN.settings file beside "
                 "the frames), draw the rest; frames made with other settings are all drawn again "
                 "(and temporaries a killed run left are removed)")
        ->group(kGroupRanges);
    // An empty pattern means the option is off. The same field feeds both uses of frames on disk,
    // the contact sheet and the video, although its name speaks only of the sheet.
    app.add_option("--from", o.sheetFrom,
                   "with --contact-sheet and the range: make the sheet from frames already on disk, "
                   "e.g. frames/fly%03d.png")
        ->type_name("PATTERN")
        ->group(kGroupRanges);
    app.add_flag("--join", o.join,
                 "no drawing: assemble the parts of a picture traced with --raytrace --shard I/N (the N "
                 "files OUT.partIofN beside -o OUT) into the picture, byte for byte one process's")
        ->group(kGroupRanges);
    app.add_flag("--check", o.check,
                 "check every option, input, output path and range as a run would, print one line saying "
                 "what the run would write, and stop with the run's exit status; nothing is drawn or "
                 "written, and the output folder need not exist yet")
        ->group(kGroupRanges);
    app.add_flag("-q,--quiet", o.quiet,
                 "no progress on standard error (a bar on a terminal, else a line every 10 % or 30 s)")
        ->group(kGroupRanges);
}

// The pose from the command line, applied after --pos and before the walk.
void describePoseOptions(CLI::App& app, RenderOptions& o, bool& listControls)
{
    // These values sit in a struct of their own, which main() hands to checkPoseOptions() by
    // itself. The position file is the exception: it is stored in o directly.
    PoseOptions& pose = o.pose;
    app.add_option("--pos", o.positionFile,
                   "position file (camera and control values), applied like File > Open Position File")
        ->type_name("FILE")
        ->group(kGroupPose);
    // expected(1) makes each use of the option take exactly one value, so it cannot swallow the
    // arguments after it. TakeAll keeps the value of every use instead of letting CLI11 pick one
    // or stop. The option is returned so that type_name() and group() can be chained on.
    const auto once = [](CLI::Option* option) {   // repeats are counted and refused by the checks
        return option->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    };
    once(app.add_option("--set", pose.sets,
                        "set a control, NAME as in docs/position-files.md (case ignored) or its index, VALUE in "
                        "its range; repeatable, e.g. --set 'Wave Left Arm=80'"))
        ->type_name("NAME=VALUE")
        ->group(kGroupPose);
    once(app.add_option("--elevation", pose.elevationDeg, "camera elevation in degrees (like --pos's camera line)"))
        ->type_name("DEG")->group(kGroupPose);
    once(app.add_option("--azimuth", pose.azimuthDeg, "camera azimuth in degrees"))->type_name("DEG")->group(kGroupPose);
    once(app.add_option("--twist", pose.twistDeg, "camera twist in degrees"))->type_name("DEG")->group(kGroupPose);
    once(app.add_option("--dolly", pose.dolly, "camera distance from the look-at point (negative, e.g. -20)"))
        ->type_name("D")->group(kGroupPose);
    once(app.add_option("--look-at", pose.lookAt, "the point the camera orbits and looks at"))->type_name("X,Y,Z")->group(kGroupPose);
    // Bound to a local of main() instead of a field of o, because the flag ends the run before any
    // drawing code sees the options.
    app.add_flag("--list-controls", listControls,
                 "list the controls --set takes: index, name, range, step and start value "
                 "(tab-separated when not on a terminal), and exit")
        ->group(kGroupPose);
}

// --join: only -o, a picture whose parts lie beside it.
int joinParts(const RenderOptions& o)
{
    const OutputKind kind = outputKindOf(o.output);
    if ((kind != PNG_OUTPUT && kind != BMP_OUTPUT) || o.hasWalk || o.hasFly || o.hasKeys || o.hasTurntable
        || !o.shardText.empty() || o.check) {
        // A wrong command line returns RENDER_USAGE, while trouble with the files further down
        // returns RENDER_FAILED, so a calling script can tell the two apart.
        std::fprintf(stderr, "modeler-render: --join takes -o PICTURE (.png or .bmp) alone: the parts beside it "
                             "hold everything else\n");
        return RENDER_USAGE;
    }
    std::string error;
    // The path is checked first, and when it is refused the || skips the joining altogether. Both
    // calls fill the same error text, so the message is that of the one that failed.
    if (!checkOutputPath(o.output, &error) || !joinPictureParts(o.output, &error)) {
        std::fprintf(stderr, "modeler-render: %s\n", error.c_str());
        return RENDER_FAILED;
    }
    return RENDER_OK;
}

}  // namespace

int main(int argc, char** argv)
{
    // Declared before app, which holds references to its fields, so it is also destroyed after
    // app.
    RenderOptions options;
    CLI::App app("Draws the modeler's creature without a display and writes it as an image,\n"
                 "a ray scene, a mesh or a position file; a range (a flight, a walk, keyframes\n"
                 "or a turntable) gives one file per frame, one video or one animated glTF.",
                 "modeler-render");
    bool listControls = false;
    // CLI11 gives every App a help flag when it is constructed; calling this without arguments
    // takes it away.
    app.set_help_flag();   // added again last, so that its group comes last
    // The help lists groups in the order in which their first options are added, so the order of
    // these five calls is the order the user reads. It should stay in step with the group names at
    // the top.
    describeOutputOptions(app, options);
    describeMotionOptions(app, options);
    describePoseOptions(app, options, listControls);
    describePictureOptions(app, options);
    describeRangeOptions(app, options);
    app.set_help_flag("-h,--help", "print this help and exit")->group("Help");
    app.set_version_flag("--version", std::string("modeler-render ") + MODELER_VERSION, "print the version and exit")
        ->group("Help");
    // These numbers are what scripts rely on; a change to the RENDER_ values returned below has to
    // be made in this text too.
    app.footer("Exit status: 0 success, 2 usage error, 1 failure (also when no folder holds\n"
               "Textures/grass.bmp: the message lists where it looked).");
    // The transform works on the argument's text before CLI11 converts it to the field's type. The
    // names must match those given to add_option() exactly: get_option() throws for an unknown
    // one, so renaming an option means changing this list as well. --fps and the camera values are
    // not in it.
    for (const char* name : {"--every", "--walk", "--fly", "--frames", "--turntable", "--samples", "--threads", "--jobs"})
        app.get_option(name)->transform(decimalNumber());
    // A result of 0 or more is an exit status and ends the program here; a negative one means that
    // the run goes on. RENDER_USAGE is passed in as the status for a bad command line.
    const int parsed = parseCommandLine(app, argc, argv, "modeler-render", RENDER_USAGE);
    if (parsed >= 0)
        return parsed;
    // Answered before the option checks, so --list-controls works without -o or any other option.
    if (listControls) {
        printControlList(stdout);
        return RENDER_OK;
    }
    // Joining draws nothing, so the status of joinParts() is the program's and runRenderTool() is
    // not reached.
    if (options.join)
        return joinParts(options);
    // count() tells whether an option was given, which its value cannot: --walk 0 names a real
    // frame, and --frames 1 equals the default. These flags must be set before the checks below,
    // since checkSheetFromFrames() reads hasKeys, hasFrames and hasTurntable to decide whether the
    // pattern needs a number field.
    options.hasWalk = app.count("--walk") > 0;
    options.hasFly = app.count("--fly") > 0;
    options.hasFrames = app.count("--frames") > 0;
    options.hasTurntable = app.count("--turntable") > 0;
    options.hasKeys = app.count("--keys") > 0;
    options.hasEvery = app.count("--every") > 0;
    options.hasSize = app.count("--size") > 0;
    options.hasSamples = app.count("--samples") > 0;
    options.hasThreads = app.count("--threads") > 0;
    options.hasFps = app.count("--fps") > 0;

    std::string error;
    // The || chain stops at the first check that fails, so error holds one message, the one
    // printed. The checks also do work: checkSheetFromFrames() parses the --from pattern into
    // options, which is needed later to name the frames. Without --from it returns true at once.
    if (!checkSheetFromFrames(options, &error) || !checkOptions(options, &error)
        || !checkRangeSelection(options, &error) || !checkPoseOptions(options.pose, options.hasFly, &error)) {
        std::fprintf(stderr, "modeler-render: %s\n", error.c_str());
        return RENDER_USAGE;
    }
    // SIGTERM, SIGINT, SIGHUP and SIGPIPE stop the workers and remove the
    // temporaries before the tool ends by that signal; nothing unfinished is
    // published.
    installStopHandlers();
    // This has to come before runRenderTool(), which is where outputs get opened.
    AtomicFile::refuseSpecialTargets();   // an output through a link to a device or FIFO is refused, not replaced
    // Starting from failure covers the exception below: when runRenderTool() throws, nothing is
    // assigned and this value becomes the exit status.
    RenderStatus status = RENDER_FAILED;
    try {
        status = runRenderTool(options);
    } catch (const std::bad_alloc&) {
        // A fixed text through fputs() needs no string to be built, which matters when memory has
        // just run out.
        std::fputs("modeler-render: out of memory\n", stderr);
    }
    // Tested whatever the status is, because a run cut short comes back as a plain RENDER_FAILED:
    // encodeVideoFromFrames(), for example, returns that without a word when it sees a stop. This
    // is where the user learns the reason.
    if (stopRequested()) {
        std::fprintf(stderr, "modeler-render: stopped by signal %d (%s)\n", stopSignal(), strsignal(stopSignal()));
        // Ending by the signal itself, not by an exit status, lets a shell or batch system see
        // that the tool was stopped and did not fail by itself.
        endByStopSignal();
    }
    return status;
}
