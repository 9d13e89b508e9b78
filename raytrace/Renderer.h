// The tiled, multi-threaded image loop: square tiles handed out to worker
// threads, N x N stratified samples per pixel at fixed sub-pixel positions,
// so the bytes do not depend on the number of threads or their timing.
#pragma once

#include "raytrace/Bvh.h"
#include "raytrace/Camera.h"
#include "raytrace/Scene.h"
#include "raytrace/Shading.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

struct RenderSettings {
    int width = 340, height = 296;
    int samples = 1;         // N: N x N samples per pixel
    // With N of 2 or more: 2 x 2 samples first, and the N x N only where
    // those differ by more than 1/64 in some channel.
    bool adaptive = false;
    TraceSettings trace;
    int threads = 0;         // 0: defaultThreadCount()
    // One shard of the picture: only the bands of rows (one tile high, from
    // the top) whose number modulo bandShards is bandShard are traced; the
    // other pixels are left as they were.
    int bandShard = 0, bandShards = 1;
    const std::atomic<bool>* cancel = nullptr;   // when set, no further tile is started
};

// Called on the calling thread with the tiles done so far and the total.
using RenderProgress = std::function<void(int done, int total)>;

// The rows of one band: a tile high, counted from the top.
const int kBandRows = 16;

// Called with finished rows as soon as every tile across them is done: rows
// `first` to `first + count - 1` counted from the top, always the rows after
// the last call's, on one thread at a time (any of the tracing threads), so
// that they can be written out while the rest is traced.
using RenderRows = std::function<void(int first, int count)>;

// The whole image as 8-bit RGB, rows bottom to top (the layout of a GL
// capture and of the BMP and PNG writers). A cancelled image is left unfinished.
std::vector<std::uint8_t> renderImage(const Scene& scene, const Bvh& bvh, const PinholeCamera& camera,
                                      const RenderSettings& settings, const RenderProgress& progress = nullptr);

// The same into `image` (width x height x 3 bytes, which need not be set:
// every byte is written, each by the thread that traces its tile), telling
// `rows` about finished rows on the way.
void renderInto(const Scene& scene, const Bvh& bvh, const PinholeCamera& camera, const RenderSettings& settings,
                std::uint8_t* image, const RenderProgress& progress, const RenderRows& rows);

// The threads a setting of 0 means: the CPUs this process may use (its
// affinity mask and control group quota), not the machine's core count.
int defaultThreadCount();
