// The one list of the options that change a frame's bytes, from which the
// settings record is written, and the list of those that change none. Every
// option of modeler-render is in exactly one of them (a test holds the tool's
// --help to that), so a new option cannot be left out of the record unseen.
#pragma once

#include "ranges/RangeSettings.h"

#include <string>
#include <vector>

// One line of the record: the options it stands for and its name there.
struct FrameSetting {
    std::vector<std::string> options;   // e.g. {"--raytrace", "--samples"}
    const char* name;                   // the record's name for it, e.g. "raytrace-samples"
    // The value for a run; empty when the setting does not apply to it (then
    // no line is written, so that records of runs without it stay equal).
    std::string (*value)(const RenderOptions&, const RangeInputs&);
};

const std::vector<FrameSetting>& frameSettings();

// The options that change no frame's bytes: which frames a run draws, how
// fast, where, what it shows on standard error, and one-file outputs that
// are never resumed.
const std::vector<std::string>& optionsBesideFrames();
