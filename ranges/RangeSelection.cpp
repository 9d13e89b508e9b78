// Choosing a run's share of a range: shard slice first, then the finished
// frames inside it when resuming.
#include "ranges/RangeSelection.h"

#include "io/AtomicFile.h"

#include "cli/ToolChecks.h"
#include "ranges/OutputCheck.h"
#include "ranges/RangePlan.h"
#include "ranges/RenderOptions.h"
#include "ranges/Shard.h"
#include "mesh/ObjWriter.h"

#include <cstdio>

// Validates --shard and --resume, then turns them into the slice and the finished flags that
// RangeSelection::works consults. When --shard is given, checkRangeSelection has to run first,
// because it fills in the shard numbers that chooseRangeWork hands to shardSlice. The slice is
// settled before any file is looked at, so a resumed shard examines only its own frames.
bool checkRangeSelection(RenderOptions& o, std::string* error)
{
    if (!o.shardText.empty()) {
        const bool picture = o.raytrace && (o.kind == PNG_OUTPUT || o.kind == BMP_OUTPUT);
        if (!isRange(o) && !picture)
            return fail(error, std::string("--shard needs a range (") + kRangeKinds
                                   + "), or --raytrace for one picture traced in bands");
        if (!parseShard(o.shardText, o.shardIndex, o.shardCount, error))
            return false;
        if (!o.contactSheet.empty())
            return fail(error, "--shard cannot make a contact sheet of the whole range; make it after the "
                               "shards with --contact-sheet FILE --from PATTERN");
    }
    if (o.resume) {
        if (!isRange(o))
            return fail(error, std::string("--resume needs a range: ") + kRangeKinds);
        if (o.kind == NO_OUTPUT)
            return fail(error, "--resume needs per-frame outputs (-o PATTERN)");
    }
    return true;
}

RangeSelection chooseRangeWork(const RenderOptions& options, const RangePlan& plan, const FrameContents& contents,
                               bool keepFrames, const std::string& why)
{
    RangeSelection selection;
    shardSlice(plan.count, options.shardIndex, options.shardCount, selection.begin, selection.end);
    // Without --resume `finished` stays empty, and works() takes an index past its end as
    // unfinished, so the whole slice is drawn.
    if (!options.resume || plan.kind == NO_OUTPUT)
        return selection;

    std::vector<std::string> paths;
    for (int i = selection.begin; i < selection.end; ++i)
        paths.push_back(plan.pattern->format(plan.frameNumber(i)));
    // A copy, because `paths` must keep one entry per frame: the completeness flags are matched to
    // frames by position, and the side files added below would shift them.
    std::vector<std::string> outputs = paths;
    if (plan.kind == OBJ_OUTPUT)   // an OBJ's materials and texture are saved beside it
        for (const std::string& path : paths) {
            outputs.push_back(materialPathFor(path));
            outputs.push_back(texturePathFor(path));
        }
    if (!options.contactSheet.empty())
        outputs.push_back(options.contactSheet);
    AtomicFile::removeLeftovers(outputs);

    // With `keepFrames` false these flags stay false, so even whole files are drawn again.
    std::vector<bool> complete(paths.size(), false);
    if (keepFrames)
        complete = findCompleteOutputs(plan.kind, paths, options.width, options.height, contents);
    else
        std::fprintf(stderr, "modeler-render: --resume: %s: every frame is drawn again\n", why.c_str());
    // Sized for the whole range because works() looks up by range index: in a slice starting at
    // 10, complete[3] lands in finished[13].
    selection.finished.assign(std::size_t(plan.count), false);
    int kept = 0;
    for (std::size_t k = 0; k < complete.size(); ++k) {
        selection.finished[std::size_t(selection.begin) + k] = complete[k];
        kept += complete[k] ? 1 : 0;
    }
    std::fprintf(stderr, "modeler-render: --resume: %d of %d frames already complete, %d to draw\n", kept,
                 int(paths.size()), int(paths.size()) - kept);
    return selection;
}
