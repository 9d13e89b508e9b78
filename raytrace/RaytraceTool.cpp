// Option checks and the trace of one scene file.
#include "raytrace/RaytraceTool.h"

#include "cli/ProgressMeter.h"
#include "cli/ToolChecks.h"
#include "io/Png.h"
#include "io/Bmp.h"
#include "io/ImageSize.h"
#include "raytrace/Bvh.h"
#include "raytrace/Camera.h"
#include "raytrace/Renderer.h"
#include "raytrace/SceneReader.h"

#include <cctype>
#include <cstdio>
#include <sys/stat.h>

namespace {

std::string lowerExtension(const std::string& path)
{
    const std::string::size_type dot = path.rfind('.'), slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = path.substr(dot);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

bool checkRaytraceOptions(RaytraceOptions& o, std::string* error)
{
    if (o.output.empty())
        return fail(error, "-o OUT.png or OUT.bmp is required");
    const std::string ext = lowerExtension(o.output);
    if (ext != ".png" && ext != ".bmp")
        return fail(error, "-o: '" + o.output + "' must end in .png or .bmp");
    o.png = ext == ".png";
    if (parseImageSize(o.sizeText, kMaxRaytraceSide, o.width, o.height) != ImageSizeText::OK)
        return fail(error, "--size: '" + o.sizeText + "' is not WIDTHxHEIGHT with sides from 1 to "
                           + std::to_string(kMaxRaytraceSide));
    if (o.samples < 1 || o.samples > kMaxSamples)
        return fail(error, "--samples: " + std::to_string(o.samples) + " is out of range (1 to "
                           + std::to_string(kMaxSamples) + ")");
    if (o.threads < 0 || o.threads > kMaxThreads)
        return fail(error, "--threads: " + std::to_string(o.threads) + " is out of range (1 to "
                           + std::to_string(kMaxThreads) + ")");
    if (o.cameraText != "file" && o.cameraText != "view")
        return fail(error, "--camera: '" + o.cameraText + "' is neither file nor view");
    o.viewCamera = o.cameraText == "view";
    return true;
}

bool writeImageFile(const std::string& path, bool png, int width, int height, const unsigned char* rgb,
                    std::string* error)
{
    if (png)
        return writePng(path.c_str(), width, height, rgb, error);
    if (writeBmp(path.c_str(), width, height, rgb))
        return true;
    return fail(error, "the BMP could not be written");
}

RaytraceStatus runRaytrace(const RaytraceOptions& o)
{
    std::string error;
    if (!checkOutputPath(o.output, &error)) {
        std::fprintf(stderr, "modeler-raytrace: %s\n", error.c_str());
        return RAYTRACE_FAILED;
    }
    Scene scene;
    if (!readSceneFile(o.scenePath, scene, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return RAYTRACE_FAILED;
    }
    const Bvh bvh(scene);
    const PinholeCamera camera = o.viewCamera ? PinholeCamera::modelerView(o.width, o.height)
                                              : PinholeCamera(scene.camera, o.width, o.height);
    RenderSettings settings;
    settings.width = o.width;
    settings.height = o.height;
    settings.samples = o.samples;
    settings.threads = o.threads;
    std::vector<std::uint8_t> image;
    {
        ProgressMeter progress(pictureProgressStyle("modeler-raytrace", o.quiet));
        image = renderImage(scene, bvh, camera, settings,
                            [&](int done, int total) { progress.update(done, total); });
    }
    if (!writeImageFile(o.output, o.png, o.width, o.height, image.data(), &error)) {
        std::fprintf(stderr, "modeler-raytrace: cannot write '%s': %s\n", o.output.c_str(), error.c_str());
        return RAYTRACE_FAILED;
    }
    return RAYTRACE_OK;
}
