// modeler-raytrace: ray traces ".ray" scenes (the public scene language,
// and the modeler's exports of it) into a PNG or BMP picture. The command
// line is read by CLI11 through the tools' shared command-line reader.
#include "cli/CommandLine.h"
#include "io/AtomicFile.h"
#include "trace/RaytraceTool.h"

#include <cstdio>
#include <cstring>
#include <new>

#ifndef MODELER_VERSION
// Used only in the --version text; a build that defines MODELER_VERSION itself keeps its own
// value.
#define MODELER_VERSION "unknown"
#endif

// Parses the command line into one RaytraceOptions, checks it, installs the stop handlers and runs
// the trace. The order matters: runRaytrace relies on the fields the check derives, and on the
// handlers to raise the flag that cancels its tiles.
int main(int argc, char** argv)
{
    // The options below bind to these fields by reference, so this object must outlive the parse.
    // An option not given leaves its field at the default set in the struct.
    RaytraceOptions o;
    CLI::App app("Ray traces .ray scenes, files starting with 'SBT-raytracer' or 'Qel-raytracer' (the\n"
                 "modeler's exports: File > Save Raytracer File, modeler-render -o x.ray), and writes the\n"
                 "picture. Several files make one scene: the shapes and lights of all, the camera of the\n"
                 "first that has one.\n\n"
                 "Shading (Whitted): colour = emissive + ambient x ambient light + for each light, its\n"
                 "colour x distance falloff x shadow x (diffuse x max(0, N.L) + specular x max(0, V.R)^n)\n"
                 "+ reflective x the mirror ray's colour + transmissive x the refracted ray's colour\n"
                 "(Snell's law with 'index'; total internal reflection mirrors). n is the shininess\n"
                 "above 1 and 128 x shininess at most 1; a point light falls off as min(1, 1 / (a + b d +\n"
                 "c d^2)); shadows pass through transmissive surfaces, dimmed by their colour. Clamped to\n"
                 "[0, 1]. See modeler-raytrace(1) for the language.",
                 "modeler-raytrace");
    app.add_option("scenes", o.scenePaths, "the .ray scene files, read as one scene")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name("SCENE.ray...");
    app.add_option("-o,--output", o.output, "the picture: .png or .bmp")->type_name("OUT");
    // Kept as text here and parsed by checkRaytraceOptions. Left empty, width stays 0 and
    // runRaytrace asks pictureSize once the scene is read.
    app.add_option("--size", o.sizeText,
                   "image size; default 340x296 (the modeler's view) for 'Qel-raytracer' scenes,\n"
                   "otherwise 512 wide and as high as the camera's aspectratio asks (square\n"
                   "without one); a given size sets the aspect ratio")
        ->type_name("WxH");
    // N counts per side, so 4 means 16 rays a pixel and the limit of 16 means 256.
    app.add_option("--samples", o.samples, "N x N stratified samples per pixel (1 to 16, default 1)")
        ->type_name("N");
    app.add_flag("--adaptive", o.adaptive,
                 "with --samples 2 or more: 2 x 2 samples first, all N x N only where they\n"
                 "differ by more than 1/64");
    app.add_option("--depth", o.depth, "reflected or refracted bounces (0 to 64, default 5; 0: direct light only)")
        ->type_name("N");
    app.add_option("--threshold", o.threshold,
                   "a reflected or refracted branch weighing less than T is not traced (default 0.001)")
        ->type_name("T");
    app.add_option("--background", o.backgroundText, "the colour of rays that hit nothing (default 0,0,0)")
        ->type_name("R,G,B");
    app.add_flag("--allow-any-path", o.allowAnyPath,
                 "texture files anywhere; by default only inside the scene file's folder");
    app.add_option("--threads", o.threads,
                   "threads (default: the CPUs this process may use, by its affinity and\n"
                   "cgroup CPU quota)")
        ->type_name("N");
    app.add_flag("-q,--quiet", o.quiet, "no progress on standard error (shown for pictures over about a second)");
    app.add_option("--camera", o.cameraText,
                   "file: the scene's camera (default); view: the modeler's view, which lines\n"
                   "up with the modeler's picture because the exported matrices hold its camera")
        ->type_name("file|view");
    app.add_option("--shard", o.shardText,
                   "trace only every N-th band of 16 rows, from band I, into the part file\n"
                   "OUT.partIofN beside -o, for one picture across many machines")
        ->type_name("I/N");
    // Scene files or --shard beside this are a usage error; the check then returns before it looks
    // at the size, samples and other trace settings.
    app.add_flag("--join", o.join,
                 "no tracing: assemble the N parts beside -o (all of one run) into the picture,\n"
                 "byte for byte the one a single process makes");
    app.set_version_flag("--version", std::string("modeler-raytrace ") + MODELER_VERSION);
    app.footer("Exit status: 0 success, 2 usage error, 1 failure (bad scene, unwritable output).");
    for (const char* name : {"--samples", "--depth", "--threads"})
        app.get_option(name)->transform(decimalNumber());
    // A negative result means carry on; anything else is already the exit status.
    const int parsed = parseCommandLine(app, argc, argv, "modeler-raytrace", RAYTRACE_USAGE);
    if (parsed >= 0)
        return parsed;
    std::string error;
    // Also fills in the derived fields, such as the PNG or BMP choice, the background channels and
    // the shard numbers.
    if (!checkRaytraceOptions(o, &error)) {
        std::fprintf(stderr, "modeler-raytrace: %s\n", error.c_str());
        return RAYTRACE_USAGE;
    }
    installRaytraceStopHandlers();
    AtomicFile::refuseSpecialTargets();   // an output through a link to a device or FIFO is refused, not replaced
    // Stays in force when the catch below is taken, so running out of memory exits with 1.
    RaytraceStatus status = RAYTRACE_FAILED;
    try {
        status = runRaytrace(o);
    } catch (const std::bad_alloc&) {
        std::fputs("modeler-raytrace: out of memory\n", stderr);
    }
    // Tested before the status is used, since a stopped trace returns RAYTRACE_FAILED without a
    // message. By now runRaytrace has returned and its locals, the unfinished PNG among them, are
    // destroyed.
    if (raytraceStopSignal() != 0) {
        std::fprintf(stderr, "modeler-raytrace: stopped by signal %d (%s); nothing written\n", raytraceStopSignal(),
                     strsignal(raytraceStopSignal()));
        // Does not return: the parent process sees a death by signal, not an exit status.
        endByRaytraceStop();
    }
    return status;
}
