// A video made from frames already on disk (`--from PATTERN` with a video
// -o and the range they were drawn for): what a farm's shards drew, encoded
// in one process afterwards.
#pragma once

#include "ranges/RangePlan.h"
#include "ranges/RenderOptions.h"
#include "render/RenderTool.h"

// Reads every frame of the range in number order (BMP or PNG, with or
// without alpha) and encodes them at --fps. A missing or unreadable frame
// (a gap) or one of another size than the first fails the run naming the
// frame, and no video is left behind.
RenderStatus encodeVideoFromFrames(const RenderOptions& options, const RangePlan& range);
