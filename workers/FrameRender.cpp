// One draw of a range and its outputs. The exports that render no pixels
// (ray scenes, meshes, position files) draw a second time for a tile.
#include "workers/FrameRender.h"

#include "capture/HeadlessScene.h"
#include "cli/TestHold.h"
#include "cli/ToolChecks.h"
#include "mesh/MeshAnimation.h"
#include "ranges/ContactSheet.h"
#include "ranges/OutputPattern.h"
#include "video/FrameSink.h"
#include "workers/FrameWriter.h"
#include "workers/StopSignals.h"

#include <vector>

namespace {

// Draws draw `index`'s contact sheet tile and places it.
bool drawTile(HeadlessScene& scene, const RangePlan& plan, int index, std::string* error)
{
    const std::vector<unsigned char> pixels = scene.drawAndCapture();
    if (stopRequested())
        return fail(error, stoppedMessage());
    if (pixels.empty())
        return fail(error, "frame " + std::to_string(plan.frameNumber(index)) + ": " + kOverflowMessage);
    plan.sheet->placeTile(index / plan.every, plan.frameNumber(index), pixels.data());
    return true;
}

}  // namespace

bool renderFrame(HeadlessScene& scene, const RangePlan& plan, int index, std::string* error)
{
    const int frame = plan.frameNumber(index);
    const bool tile = plan.hasTile(index);
    if (!plan.writesFile(index)) {   // a tile only
        if (tile)
            return drawTile(scene, plan, index, error);
        scene.draw();
        return true;
    }
    const std::string path = plan.pattern->format(frame);
    std::string why;
    bool ok = true;
    switch (plan.kind) {
    case BMP_OUTPUT:
    case PNG_OUTPUT: {
        std::vector<unsigned char> pixels = scene.drawAndCapture();
        if (stopRequested())   // a ray traced frame may have been left unfinished
            return fail(error, stoppedMessage());
        if (pixels.empty())
            return fail(error, "cannot write '" + path + "': " + kOverflowMessage);
        std::vector<unsigned char> alpha;
        if (plan.kind == PNG_OUTPUT && scene.transparent())
            alpha = scene.drawnMask();
        if (tile)
            plan.sheet->placeTile(index / plan.every, frame, pixels.data());
        if (plan.writer != nullptr)   // its message names the file, maybe an earlier frame's
            return plan.writer->submit(plan.kind, path, scene.width(), scene.height(), std::move(pixels),
                                       std::move(alpha), error);
        ok = writeImage(plan.kind, path.c_str(), scene.width(), scene.height(), pixels.data(), &why,
                        alpha.empty() ? nullptr : alpha.data());
        break;
    }
    case MP4_OUTPUT:
    case WEBM_OUTPUT:
    case GIF_OUTPUT: {
        std::vector<unsigned char> pixels = scene.drawAndCapture();
        if (tile)
            plan.sheet->placeTile(index / plan.every, frame, pixels.data());
        if (plan.writer != nullptr)
            return plan.writer->submitFrame(*plan.video, path, std::move(pixels), error);
        ok = plan.video->addFrame(pixels.data(), &why);
        break;
    }
    case RAY_OUTPUT:
    case GLB_OUTPUT:
    case GLTF_OUTPUT:
    case OBJ_OUTPUT: {
        // These exports' draws render no pixels, so a tile needs a second
        // draw from the same start state; it leaves the same state behind.
        // A mesh is captured here and, in a range, written on the writer's thread.
        // An animated file takes the captured frame and is written whole at the end.
        const ControlState start = scene.saveState();
        const bool animated = plan.kind != RAY_OUTPUT && plan.animation != nullptr;
        const bool queued = plan.kind != RAY_OUTPUT && plan.writer != nullptr && !animated;
        CapturedScene captured;
        if (plan.kind == RAY_OUTPUT)
            ok = scene.saveRay(path.c_str(), &why);
        else if (queued || animated)
            ok = scene.captureMesh(captured, &why);
        else
            ok = scene.saveMesh(plan.kind, path.c_str(), &why);
        if (ok && tile) {
            scene.restoreState(start);
            if (!drawTile(scene, plan, index, error))
                return false;
        }
        if (ok && animated) {
            plan.animation->addFrame(captured);
            return true;
        }
        if (ok && queued)
            return plan.writer->submitMesh(plan.kind, path, std::move(captured), error);
        break;
    }
    case POS_OUTPUT:
    case NO_OUTPUT:   // not reached: NO_OUTPUT writes no file
        if (tile && !drawTile(scene, plan, index, error))
            return false;
        if (!tile)
            scene.draw();
        if (plan.kind == POS_OUTPUT)
            ok = scene.savePosition(path.c_str(), &why);   // the state after the draw
        break;
    }
    if (stopRequested())
        return fail(error, stoppedMessage());
    if (!ok)
        return fail(error, "cannot write '" + path + "': " + why);
    return true;
}

bool renderCountedFrame(HeadlessScene& scene, const RangePlan& plan, int index, const std::function<void()>& finished,
                        std::string* error)
{
    holdAt("frames", stopFlag());
    if (stopRequested())
        return fail(error, stoppedMessage());
    const long queued = plan.writer != nullptr ? plan.writer->submitted() : 0;
    if (!renderFrame(scene, plan, index, error))
        return false;
    if (plan.writer == nullptr || plan.writer->submitted() == queued)
        finished();
    return true;
}
