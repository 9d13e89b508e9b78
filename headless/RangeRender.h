// Rendering a range: the flight (one draw per frame with animation on,
// exactly as the modeler's timer drives it) or a posed range (keyframes, a
// turntable), in this process or spread over forked worker processes that
// each draw from start states computed beforehand or on their own.
#pragma once

#include "headless/RangeSelection.h"
#include "ranges/RenderOptions.h"

#include <string>

class ContactSheet;
class FrameSink;
class FrameWriter;
class HeadlessScene;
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
    int frameNumber(int index) const { return posed != nullptr ? first + index : (first + index) % kFlightFrames; }
    bool hasTile(int index) const { return sheet != nullptr && index % every == 0; }
    bool writesFile(int index) const
    {
        return kind != NO_OUTPUT && (selection == nullptr || selection->works(index));
    }
    // A tile is drawn even for a frame whose file is kept, so that a resumed
    // run's contact sheet is whole.
    bool hasWork(int index) const { return writesFile(index) || hasTile(index); }
};

// For the flight the scene must hold the range's start state (animation on,
// the Fly slider at `first`); a posed range sets every draw's state itself.
// A video kind needs `video`; with workers they draw and this process
// encodes, taking their frames in order.
// The scene has no GL context yet. False on failure; `error` then says why,
// or is empty when a worker has already said it.
bool renderRange(HeadlessScene& scene, const RangePlan& plan, std::string* error);

// Draws the frame the scene's camera and controls are posed for and writes its outputs.
bool renderFrame(HeadlessScene& scene, const RangePlan& plan, int index, std::string* error);
