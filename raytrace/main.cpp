// modeler-raytrace: ray traces a ".ray" scene exported by the modeler (or
// modeler-render) into a PNG or BMP picture with shadows. The command line
// is read by CLI11, whose parse errors (exceptions) are caught here only.
#include "raytrace/RaytraceTool.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <new>

#ifndef MODELER_VERSION
#define MODELER_VERSION "unknown"
#endif

int main(int argc, char** argv)
{
    RaytraceOptions o;
    CLI::App app("Ray traces a scene exported by the modeler (File > Save Raytracer File or\n"
                 "modeler-render -o x.ray) and writes the picture, with shadows.",
                 "modeler-raytrace");
    app.add_option("scene", o.scenePath, "the .ray scene file")->required()->type_name("SCENE.ray");
    app.add_option("-o,--output", o.output, "the picture: .png or .bmp")->type_name("OUT");
    app.add_option("--size", o.sizeText, "image size, default 340x296 (the modeler's view)")->type_name("WxH");
    app.add_option("--samples", o.samples, "N x N stratified samples per pixel (1 to 16, default 1)")
        ->type_name("N");
    app.add_option("--threads", o.threads, "threads (default: one per processor)")->type_name("N");
    app.add_option("--camera", o.cameraText,
                   "file: the scene's camera (default); view: the modeler's view, which lines\n"
                   "up with the modeler's picture because the exported matrices hold its camera")
        ->type_name("file|view");
    app.set_version_flag("--version", std::string("modeler-raytrace ") + MODELER_VERSION);
    app.footer("Exit status: 0 success, 2 usage error, 1 failure (bad scene, unwritable output).");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "modeler-raytrace: %s (see --help)\n", e.what());
        return RAYTRACE_USAGE;
    }
    std::string error;
    if (!checkRaytraceOptions(o, &error)) {
        std::fprintf(stderr, "modeler-raytrace: %s\n", error.c_str());
        return RAYTRACE_USAGE;
    }
    try {
        return runRaytrace(o);
    } catch (const std::bad_alloc&) {
        std::fputs("modeler-raytrace: out of memory\n", stderr);
        return RAYTRACE_FAILED;
    }
}
