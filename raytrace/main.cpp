// modeler-raytrace: ray traces a ".ray" scene exported by the modeler (or
// modeler-render) into a PNG or BMP picture with shadows. The command line
// is read by CLI11 through the tools' shared command-line reader.
#include "cli/CommandLine.h"
#include "raytrace/RaytraceTool.h"

#include <cstdio>
#include <cstring>
#include <new>

#ifndef MODELER_VERSION
// Must stay a string literal, whether set here or by the build, because it is appended to a
// std::string for --version.
#define MODELER_VERSION "unknown"
#endif

// Goes from parsing to checking to tracing. Bad usage ends before the signal handlers are
// installed, so nothing has been traced by then.
int main(int argc, char** argv)
{
    // The options below are bound to this object's fields by reference and parsing writes straight
    // into them, so it must outlive the parse. A field whose option is not given keeps its initial
    // value.
    RaytraceOptions o;
    CLI::App app("Ray traces a scene exported by the modeler (File > Save Raytracer File or\n"
                 "modeler-render -o x.ray) and writes the picture, with shadows.",
                 "modeler-raytrace");
    app.add_option("scene", o.scenePath, "the .ray scene file")->required()->type_name("SCENE.ray");
    app.add_option("-o,--output", o.output, "the picture: .png or .bmp")->type_name("OUT");
    app.add_option("--size", o.sizeText, "image size, default 340x296 (the modeler's view)")->type_name("WxH");
    app.add_option("--samples", o.samples, "N x N stratified samples per pixel (1 to 16, default 1)")
        ->type_name("N");
    app.add_option("--threads", o.threads,
                   "threads (default: the CPUs this process may use, by its affinity and\n"
                   "cgroup CPU quota)")
        ->type_name("N");
    app.add_flag("-q,--quiet", o.quiet, "no progress on standard error (shown for pictures over about a second)");
    app.add_option("--camera", o.cameraText,
                   "file: the scene's camera (default); view: the modeler's view, which lines\n"
                   "up with the modeler's picture because the exported matrices hold its camera")
        ->type_name("file|view");
    app.set_version_flag("--version", std::string("modeler-raytrace ") + MODELER_VERSION);
    app.footer("Exit status: 0 success, 2 usage error, 1 failure (bad scene, unwritable output).");
    // Zero or more is an exit status to end with at once; a negative result means the command line
    // was read and the run goes on.
    const int parsed = parseCommandLine(app, argc, argv, "modeler-raytrace", RAYTRACE_USAGE);
    if (parsed >= 0)
        return parsed;
    std::string error;
    if (!checkRaytraceOptions(o, &error)) {
        std::fprintf(stderr, "modeler-raytrace: %s\n", error.c_str());
        return RAYTRACE_USAGE;
    }
    // Has to come before the trace, so that a stop arriving during it shows up in
    // raytraceStopSignal() afterwards.
    installRaytraceStopHandlers();
    // Begins as failure because bad_alloc skips the assignment in the try block; running out of
    // memory then ends with the failure status.
    RaytraceStatus status = RAYTRACE_FAILED;
    try {
        status = runRaytrace(o);
    } catch (const std::bad_alloc&) {
        std::fputs("modeler-raytrace: out of memory\n", stderr);
    }
    // Asked whatever the status is, after success, failure or lack of memory alike, so a stop
    // takes precedence over the trace's own result.
    if (raytraceStopSignal() != 0) {
        std::fprintf(stderr, "modeler-raytrace: stopped by signal %d (%s); nothing written\n", raytraceStopSignal(),
                     strsignal(raytraceStopSignal()));
        endByRaytraceStop();
    }
    return status;
}
