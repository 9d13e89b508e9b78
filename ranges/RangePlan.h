// The plan of a range: which draws a run makes, what each writes and where
// its pictures and meshes go. Plain data shared by the resume checks, the
// contact sheet from frames, the frame counter and the drawing; the
// objects it points to are made and owned by the run.
#pragma once

#include "ranges/RangeSelection.h"
#include "ranges/RenderOptions.h"

#include <vector>

class ContactSheet;
class FrameSink;
class FrameWriter;
class MeshAnimation;
class OutputPattern;
class PosedRange;

struct RangePlan {
    const PosedRange* posed = nullptr;     // each draw's own start state; null: the flight
    int first = 0;                         // number of the first draw: its fly or walk frame; 0 for keys, turntables
    int count = 1;                         // draws, at most one whole flight
    OutputKind kind = NO_OUTPUT;           // per-frame files, or none
    const OutputPattern* pattern = nullptr;
    ContactSheet* sheet = nullptr;         // null: no contact sheet
    int every = 1;                         // contact sheet spacing, in draws
    int jobs = 1;                          // worker processes; 1 draws here
    const RangeSelection* selection = nullptr;   // null: every draw writes its file
    FrameWriter* writer = nullptr;         // pictures written on its thread; null: here
    MeshAnimation* animation = nullptr;    // non-null: every draw's meshes become a frame of it, in order
    bool quiet = false;                    // no progress on standard error
    FrameSink* video = nullptr;            // a video's frames go here, in order (for a video kind)

    // The number in the file names of the range's draw `index` (0 first):
    // the fly frame drawn, the walk frame of a walk range, or the index.
    int frameNumber(int index) const { return first + index; }
    bool hasTile(int index) const { return sheet != nullptr && index % every == 0; }
    bool writesFile(int index) const
    {
        return kind != NO_OUTPUT && (selection == nullptr || selection->works(index));
    }
    // A tile is drawn even for a frame whose file is kept, so that a resumed
    // run's contact sheet is whole.
    bool hasWork(int index) const { return writesFile(index) || hasTile(index); }
};

// The draws of the range that write something, in order.
std::vector<int> workIndices(const RangePlan& plan);
