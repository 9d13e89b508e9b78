// Which draws of a range this run works: the slice its shard covers, less
// the frames a resumed run finds already complete on disk. How the range's
// start states and frame numbers are made is not this file's concern.
#pragma once

#include <climits>
#include <string>
#include <vector>

struct FrameContents;
struct RenderOptions;
struct RangePlan;

struct RangeSelection {
    int begin = 0;               // first index of the slice
    int end = INT_MAX;           // one past its last
    std::vector<bool> finished;  // by index: a complete output is already there

    bool works(int index) const
    {
        return index >= begin && index < end
               && !(std::size_t(index) < finished.size() && finished[std::size_t(index)]);
    }
};

// Usage checks of --shard and --resume against the rest of the options;
// fills in the shard numbers. False with a one-line message.
bool checkRangeSelection(RenderOptions& options, std::string* error);

// The selection for a run: its shard's slice of `plan`'s range and, with
// --resume, the frames whose outputs are complete (leftover temporaries of
// this run's outputs are removed first; a .ray or OBJ must hold what
// `contents` counts) when `keepFrames` says they were made with this run's
// settings; otherwise `why` says why none is kept.
// Says on standard error how many frames a resumed run keeps.
RangeSelection chooseRangeWork(const RenderOptions& options, const RangePlan& plan, const FrameContents& contents,
                               bool keepFrames = true, const std::string& why = std::string());
