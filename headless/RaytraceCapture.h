// modeler-render --raytrace: one ordinary draw of the view with a capturing
// sink installed collects the scene the GL picture shows (the creature, the
// textured ground slab, the view's lights), which the ray tracer then renders
// from the view's camera.
#pragma once

#include "raytrace/Renderer.h"
#include "raytrace/Scene.h"

#include <vector>

class ModelerView;

struct RaytraceSettings {
    int samples = 1;          // N x N per pixel
    int threads = 0;          // 0: defaultThreadCount()
    RenderProgress progress;  // tiles done, for a single picture's progress; empty: none
};

// Runs view.draw() once with the sink installed (the context must be
// current) and returns what it drew, in eye coordinates, with the lights
// and the ground's texture read back from GL.
Scene captureScene(ModelerView& view);

// The captured scene ray traced at width x height through the modeler's
// 30 degree view; RGB rows bottom to top, like a GL capture.
std::vector<unsigned char> raytraceFrame(ModelerView& view, int width, int height,
                                         const RaytraceSettings& settings);
