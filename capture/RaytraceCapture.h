// modeler-render --raytrace: one ordinary draw of the view with a capturing
// sink installed collects the scene the GL picture shows (the creature, the
// textured ground slab, the view's lights), which the ray tracer then renders
// from the view's camera.
#pragma once

#include "raytrace/Renderer.h"
#include "raytrace/Scene.h"

#include <atomic>
#include <vector>

class ModelerView;

struct RaytraceSettings {
    int samples = 1;          // N x N per pixel
    int threads = 0;          // 0: defaultThreadCount()
    RenderProgress progress;  // tiles done, for a single picture's progress; empty: none
    const std::atomic<bool>* cancel = nullptr;   // set: the frame is abandoned between tiles
    int bandShard = 0, bandShards = 1;           // one shard's bands of rows only (see RenderSettings)
};

// Runs view.draw() once with the sink installed (the context must be
// current) and returns what it drew, in eye coordinates, with the lights
// and the ground's texture read back from GL. `finite`, when given, says
// whether every matrix and point was finite (GL computes in single
// precision, so a camera or pose far out overflows).
Scene captureScene(ModelerView& view, bool* finite = nullptr);

// The captured scene ray traced at width x height through the modeler's
// 30 degree view; RGB rows bottom to top, like a GL capture. Empty when the
// captured scene is not finite: there is no picture of it.
std::vector<unsigned char> raytraceFrame(ModelerView& view, int width, int height,
                                         const RaytraceSettings& settings);
