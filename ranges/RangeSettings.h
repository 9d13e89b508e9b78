// The record of the settings that decide a range's pixels or bytes, kept in
// a small hidden file beside its frames (".PATTERN.settings", e.g.
// "frames/.fly%03d.png.settings"). --resume keeps a frame only when the
// record says it was made with this run's settings; otherwise every frame
// of the run's share is drawn again.
#pragma once

#include "ranges/RenderOptions.h"

#include <string>
#include <utility>
#include <vector>

struct RangePlan;

// Settings as "name value" lines, in a fixed order.
class RangeSettings {
public:
    void add(const std::string& name, const std::string& value);
    std::string text() const;
    // Names whose values differ from `recorded` (a text() read back), or
    // every name when `recorded` is not a record at all.
    std::vector<std::string> differences(const std::string& recorded) const;

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

// The inputs a run read besides its options, found before anything is drawn.
struct RangeInputs {
    std::string groundTexture;              // the texture file drawn with; empty: none
    std::vector<std::string> keyPositions;  // each key's position file, in key order
    int flightStart = 0;                    // the frame a flight plays from (the Fly slider's)
};

// This run's settings, from the one list of ranges/FrameSettings.
RangeSettings rangeSettingsOf(const RenderOptions& options, const RangeInputs& inputs);

// The record's path for the range's output pattern: beside its first frame.
std::string settingsRecordPath(const RenderOptions& options, const RangePlan& plan);

// How a run stands towards the record, decided before it draws.
struct SettingsCheck {
    bool sameSettings = false;   // the record is this run's: complete frames can be kept
    bool wroteRecord = false;    // this run wrote it, finding no frame at all
    std::string note;            // for --resume: why every frame is drawn again
};

// Reads the record and prepares it for this run: with no frame of the range
// on disk the record is written now; when frames are there and the record is
// missing or holds other settings it is removed (until this run has made
// the whole range, the frames on disk are of mixed settings). False, with
// `error`, when the record cannot be written or removed.
bool checkSettingsRecord(const RenderOptions& options, const RangePlan& plan, const RangeSettings& settings,
                         SettingsCheck& check, std::string* error);

// After the run: a run of the whole range that succeeded writes the record;
// a failed run that had written it and left no frame removes it.
bool finishSettingsRecord(const RenderOptions& options, const RangePlan& plan, const RangeSettings& settings,
                          const SettingsCheck& check, bool succeeded, std::string* error);
