// A contact sheet made from frames already on disk (`--contact-sheet FILE
// --from PATTERN` with the range they were drawn for), for after the shards
// of a range have finished: the same picture the range itself would make.
#pragma once

#include "ranges/RenderOptions.h"
#include "ranges/RangePlan.h"
#include "render/RenderTool.h"

#include <string>

// Usage checks of --from against the other options; parses its pattern.
bool checkSheetFromFrames(RenderOptions& options, std::string* error);

// Reads every tile's frame (BMP or PNG by the pattern's extension) and
// writes the sheet. A frame that is missing, unreadable or of another size
// than the first is named on standard error and fails the run, writing nothing.
// `range` numbers the frames: the fly frame, or a keyed range's index.
RenderStatus makeSheetFromFrames(const RenderOptions& options, const RangePlan& range);
