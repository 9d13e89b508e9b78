// Frame ranges drawn in this process, or handed to worker processes.
// Every draw's outputs are written on the frame-writer thread, so the
// next draw overlaps the encoding and the disk.
#include "workers/RangeRender.h"

#include "capture/HeadlessScene.h"
#include "capture/PosedRange.h"
#include "cli/ToolChecks.h"
#include "workers/FrameRender.h"
#include "workers/FrameWriter.h"
#include "workers/Progress.h"
#include "workers/StopSignals.h"
#include "workers/WorkerProcesses.h"

#include <functional>
#include <vector>

namespace {

// A posed range here: each worked draw from its own start state, the
// context primed from the first one's, as a worker does.
bool renderPosedHere(HeadlessScene& scene, const RangePlan& plan, const std::vector<int>& work,
                     const std::function<void()>& finished, std::string* error)
{
    if (!scene.createContext(error))
        return false;
    scene.restoreState(plan.posed->startOf(work.front()));
    scene.primeContext();
    for (int index : work) {
        if (stopRequested())
            return fail(error, stoppedMessage());
        scene.restoreState(plan.posed->startOf(index));
        if (!renderCountedFrame(scene, plan, index, finished, error))
            return false;
    }
    return plan.writer->finish(error);
}

bool renderHere(HeadlessScene& scene, const RangePlan& range, std::string* error)
{
    const std::vector<int> work = workIndices(range);
    if (work.empty())
        return true;   // an empty shard, or a resumed range already complete
    // The progress counts frames on disk, so a stopped run's last line tells
    // what it left; it outlives the writer that advances it.
    ProgressBar progress(int(work.size()), range.quiet);
    const std::function<void()> finished = [&progress] { progress.advance(1); };
    FrameWriter writer(finished);
    RangePlan plan = range;
    plan.writer = &writer;
    if (plan.posed != nullptr)
        return renderPosedHere(scene, plan, work, finished, error);
    // Up to the first worked draw without drawing, as a worker starts from
    // its first frame's pose; the context is primed from there.
    int i = 0;
    for (; i < work.front(); ++i)
        scene.runScripts();
    if (!scene.createContext(error))
        return false;
    scene.primeContext();
    for (; i <= work.back(); ++i) {
        if (!plan.hasWork(i)) {
            scene.runScripts();   // what the draw would do to the controls
            continue;
        }
        if (stopRequested())
            return fail(error, stoppedMessage());
        if (!renderCountedFrame(scene, plan, i, finished, error))
            return false;
    }
    return writer.finish(error);
}

}  // namespace

bool renderRange(HeadlessScene& scene, const RangePlan& plan, std::string* error)
{
    if (plan.jobs <= 1)
        return renderHere(scene, plan, error);
    return renderInWorkers(scene, plan, error);
}
