// modeler-render: draws the modeler's creature with no display at all and
// writes BMP, PNG, ray scene or position files. The command line is read by
// CLI11 through the tools' shared command-line reader.
#include "cli/CommandLine.h"
#include "headless/RangeSelection.h"
#include "ranges/RenderOptions.h"
#include "headless/RenderTool.h"
#include "headless/SheetFromFrames.h"

#include <cstdio>
#include <new>

#ifndef MODELER_VERSION
// Used when the build defines no version, so that --version still compiles and prints
// "modeler-render unknown".
#define MODELER_VERSION "unknown"
#endif

namespace {

// Ties each option to a field of `o` by reference: nothing is stored here, CLI11 fills the fields
// while parsing. `o` must therefore outlive the parse. An option that is not given leaves its
// field at the default, which is why main asks the app afterwards which ones were used.
void describeOptions(CLI::App& app, RenderOptions& o)
{
    app.add_option("--pos", o.positionFile,
                   "position file (camera and control values), applied like File > Open Position File")
        ->type_name("FILE");
    // Taken as plain text; the WxH form is not checked by this registration, so a malformed value
    // is not rejected here.
    app.add_option("--size", o.sizeText, "image size, default 340x296 (the modeler's view)")
        ->type_name("WxH");
    app.add_option("--mode", o.modeText, "normal | flat | wireframe (default normal)")->type_name("MODE");
    app.add_option("--quality", o.qualityText, "high | medium | low | poor (default medium)")
        ->type_name("Q");
    app.add_option("--walk", o.walkFrame, "set the walk slider to frame N before drawing")
        ->type_name("N");
    app.add_option("--fly", o.flyFirst, "flight range: start at fly frame FIRST (0 to 188) with animation on ...")
        ->type_name("FIRST");
    // The default depends on the kind of range, so a single initial value of the field cannot
    // express it; main records in hasFrames whether a count was given.
    app.add_option("--frames", o.frameCount,
                   "... and draw COUNT frames, one draw per frame (default 1; with --keys up to the "
                   "last key, with --turntable one turn)")
        ->type_name("COUNT");
    app.add_option("--keys", o.keysFile,
                   "keyed range: one key a line, FRAME PATH [step|linear|smooth] (default linear), "
                   "PATH a position file relative to FILE's folder; values hold before the first key "
                   "and after the last")
        ->type_name("FILE");
    app.add_option("--turntable", o.turntable,
                   "the camera once round its look-at point in COUNT frames (adds to --keys' azimuth)")
        ->type_name("COUNT");
    app.add_option("-o,--output", o.output,
                   ".bmp | .png | .ray | .pos | .glb | .gltf | .obj by extension; for a range a pattern with one integer "
                   "field, e.g. frames/fly%03d.png (field = fly frame number; for --keys and "
                   "--turntable the frame from 0)")
        ->type_name("PATH");
    app.add_option("--contact-sheet", o.contactSheet, "with a range: one PNG grid of every k-th frame")
        ->type_name("FILE");
    app.add_option("--every", o.every, "contact sheet spacing (default: at most 20 tiles)")->type_name("K");
    app.add_option("--jobs", o.jobs, "worker processes for a range (default 1)")->type_name("N");
    // The handle is kept because --no-texture below has to name this option as the one it
    // excludes.
    CLI::Option* data = app.add_option("--data", o.dataFolder,
                                       "folder holding Textures/grass.bmp (default: the working directory, "
                                       "then the installed data folder, then the source tree)")
                            ->type_name("DIR");
    // CLI11 refuses a command line with both options, in either order, so the parse fails before
    // main's own checks run.
    app.add_flag("--no-texture", o.noTexture, "draw the ground untextured on purpose")->excludes(data);
    app.add_option("--shard", o.shardText,
                   "draw only the K-th (from 0) of N nearly equal, contiguous slices of the range, "
                   "e.g. $SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT")
        ->type_name("K/N");
    app.add_flag("--resume", o.resume,
                 "keep the range's outputs that are already complete, draw the rest "
                 "(and remove temporaries a killed run left)");
    app.add_option("--from", o.sheetFrom,
                   "with --contact-sheet and the range: make the sheet from frames already on disk, "
                   "e.g. frames/fly%03d.png")
        ->type_name("PATTERN");
    app.add_flag("--raytrace", o.raytrace,
                 "ray trace every picture (creature, textured ground, the view's two lights, shadows)");
    app.add_option("--samples", o.samples, "with --raytrace: N x N samples per pixel (1 to 16, default 1)")
        ->type_name("N");
    app.add_option("--threads", o.threads,
                   "with --raytrace: tracing threads per process (default: the CPUs this process may\n"
                   "use, by its affinity and cgroup CPU quota, shared among the --jobs workers)")
        ->type_name("N");
    app.add_flag("-q,--quiet", o.quiet,
                 "no progress on standard error (a bar on a terminal, else a line every 10 % or 30 s)");
    // Answered during the parse: CLI11 stops there, and main returns through the parsed status
    // without running the checks or drawing.
    app.set_version_flag("--version", std::string("modeler-render ") + MODELER_VERSION);
    // These numbers are written out by hand, so they have to be kept in step with RENDER_USAGE and
    // RENDER_FAILED, the statuses main returns.
    app.footer("Exit status: 0 success, 2 usage error, 1 failure (also when no folder holds\n"
               "Textures/grass.bmp: the message lists where it looked).");
}

}  // namespace

// Control runs in one direction: register the options, parse, note which were given, check, then
// render. Each stage relies on the one before it, and a failure at any of them ends the process
// with that stage's exit status.
int main(int argc, char** argv)
{
    // Declared before the app, which holds references to its fields, so it is also destroyed after
    // it.
    RenderOptions options;
    CLI::App app("Draws the modeler's creature without a display and writes it as an image,\n"
                 "a ray scene or a position file; a range (a flight, keyframes or a turntable)\n"
                 "gives one file per frame.",
                 "modeler-render");
    describeOptions(app, options);
    // Zero or more is an exit status to end with at once; a negative result means the command line
    // was read and the run goes on.
    const int parsed = parseCommandLine(app, argc, argv, "modeler-render", RENDER_USAGE);
    if (parsed >= 0)
        return parsed;
    // Presence is asked of the parser because a value cannot show it: --fly 0 is a real request
    // for frame 0, and count gives 1 for it. These flags must be set after the parse, when the
    // counts exist, and before the checks below receive the options.
    options.hasWalk = app.count("--walk") > 0;
    options.hasFly = app.count("--fly") > 0;
    options.hasFrames = app.count("--frames") > 0;
    options.hasTurntable = app.count("--turntable") > 0;
    options.hasKeys = app.count("--keys") > 0;
    options.hasEvery = app.count("--every") > 0;
    options.hasSamples = app.count("--samples") > 0;
    options.hasThreads = app.count("--threads") > 0;

    std::string error;
    // The checks run left to right and stop at the first failure, so `error` holds that check's
    // message and the later ones never see options already refused.
    if (!checkSheetFromFrames(options, &error) || !checkOptions(options, &error)
        || !checkRangeSelection(options, &error)) {
        std::fprintf(stderr, "modeler-render: %s\n", error.c_str());
        return RENDER_USAGE;
    }
    // Covers the rendering only. Running out of memory, for example on a very large picture,
    // becomes a message and a failure status instead of an abort; other exception types are not
    // caught here.
    try {
        return runRenderTool(options);
    } catch (const std::bad_alloc&) {
        // A fixed string through fputs needs no new std::string at a moment when memory has run
        // out.
        std::fputs("modeler-render: out of memory\n", stderr);
        return RENDER_FAILED;
    }
}
