// Ranges whose draws each start from a state of their own: keyframes from
// position files, a turntable, or both; or a walk range. Nothing depends on
// the draw before.
#pragma once

#include "capture/HeadlessScene.h"
#include "ranges/KeyFile.h"
#include "ranges/KeyInterpolation.h"

#include <string>
#include <vector>

// Reads each key's position file as File > Open Position File reads it.
// False with one message "KEYSFILE:LINE: ..." for a file that cannot be read
// or lacks the seven camera numbers.
bool readKeyPositions(const std::string& keysFile, const std::vector<KeyLine>& keys,
                      std::vector<PositionData>& positions, std::string* error);

class PosedRange {
public:
    // The state the range starts from (start-up state, --pos, --walk): what
    // every draw starts from where no key says otherwise.
    void setBase(const ControlState& base) { base_ = base; }

    // Each key's own values are those the modeler would save after opening
    // its position file over the base state and drawing once (the walk
    // script may repose the creature; animation is off). The scene is used
    // to run the scripts and is left in the base state. A key's value outside
    // its control's range gets a warning line on standard error.
    void setKeys(HeadlessScene& scene, const std::vector<KeyLine>& keys,
                 const std::vector<PositionData>& positions);

    // Adds a turn of the camera round its look-at point every `count` draws.
    void setTurntable(int count) { turntableCount_ = count; }

    // A walk range: draw i is walk frame first + i, reached from the base
    // state as the walk plays (HeadlessScene::playWalkTo), so that it equals
    // a single --walk run of that frame. The states are worked out here, once;
    // the scene is left in the base state.
    void setWalkRange(HeadlessScene& scene, int first, int count);

    // Draw `index`'s start state: the keys blended at frame `index`, turned
    // by the turntable. Every draw starts from the base's walk memory, as
    // the modeler does when it opens a position file after starting.
    ControlState startOf(int index) const;

private:
    ControlState base_;
    KeyTimes times_;                             // empty: no keys
    std::vector<std::vector<double>> controls_;  // [control][key]
    std::vector<std::vector<double>> camera_;    // [camera number][key], position-file order
    int turntableCount_ = 0;                     // 0: no turntable
    std::vector<ControlState> walkStarts_;       // by draw; empty: not a walk range
};
