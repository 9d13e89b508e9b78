// The line `--check` prints: what a run with these options would write
// (kind, frames, first and last file), and which output folder it would
// need made first.
#pragma once

#include "ranges/RangePlan.h"
#include "ranges/RenderOptions.h"

#include <string>

// `plan` numbers the range's frames (ignored for a single picture);
// `missingFolder` is an output folder that does not exist yet, or empty.
std::string describeRun(const RenderOptions& options, const RangePlan& plan, const std::string& missingFolder);
