// Files the run reads (position, keys, texture) are recorded by a digest of
// their bytes, so the same content under another name is the same setting.
// Numbers are written so that they read back exactly.
#include "ranges/FrameSettings.h"

#include "cli/ToolChecks.h"
#include "io/InputFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>

namespace {

// FNV-1a, 64 bits, of a file's bytes, in hex; "unreadable" when it cannot be read.
std::string fileDigest(const std::string& path)
{
    std::FILE* file = openInputFile(path, nullptr, nullptr);
    if (file == nullptr)
        return "unreadable";
    std::uint64_t hash = 14695981039346656037ull;
    unsigned char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        for (std::size_t i = 0; i < got; ++i) {
            hash ^= buffer[i];
            hash *= 1099511628211ull;
        }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return "unreadable";
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string exactNumber(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// A camera number when its option is given.
std::string cameraNumber(bool given, float value)
{
    return given ? exactNumber(double(value)) : std::string();
}

// --set's controls by index, "INDEX=VALUE" joined by commas.
std::string setControls(const PoseOptions& pose)
{
    std::vector<std::pair<int, double>> controls = pose.controls;
    std::sort(controls.begin(), controls.end());
    std::string text;
    for (const auto& control : controls)
        text += (text.empty() ? "" : ",") + std::to_string(control.first) + "=" + exactNumber(control.second);
    return text;
}

std::string keysDigest(const RenderOptions& o, const RangeInputs& inputs)
{
    if (!o.hasKeys)
        return std::string();
    std::string keys = fileDigest(o.keysFile);
    for (const std::string& path : inputs.keyPositions)
        keys += "," + fileDigest(path);
    return keys;
}

using Options = RenderOptions;
using Inputs = RangeInputs;

}  // namespace

// In the record's order. The first ten lines are those of earlier records,
// whose frames are kept where nothing else changed.
const std::vector<FrameSetting>& frameSettings()
{
    static const std::vector<FrameSetting> settings = {
        {{"--size"}, "size",
         [](const Options& o, const Inputs&) { return std::to_string(o.width) + "x" + std::to_string(o.height); }},
        {{"--mode"}, "mode", [](const Options& o, const Inputs&) { return lowerCase(o.modeText); }},
        {{"--quality"}, "quality", [](const Options& o, const Inputs&) { return lowerCase(o.qualityText); }},
        {{"--raytrace", "--samples"}, "raytrace-samples",
         [](const Options& o, const Inputs&) { return o.raytrace ? std::to_string(o.samples) : std::string(); }},
        {{"--data", "--no-texture"}, "ground-texture",
         [](const Options&, const Inputs& in) {
             return in.groundTexture.empty() ? std::string("none") : fileDigest(in.groundTexture);
         }},
        {{"--pos"}, "position-file",
         [](const Options& o, const Inputs&) {
             return o.positionFile.empty() ? std::string() : fileDigest(o.positionFile);
         }},
        {{"--walk"}, "walk",
         [](const Options& o, const Inputs&) { return o.hasWalk ? std::to_string(o.walkFrame) : std::string(); }},
        // The flight's frames depend on where it starts playing, not on the
        // range's first frame.
        {{"--fly"}, "fly",
         [](const Options& o, const Inputs& in) { return o.hasFly ? std::to_string(in.flightStart) : std::string(); }},
        {{"--keys"}, "keys", keysDigest},
        {{"--turntable"}, "turntable",
         [](const Options& o, const Inputs&) { return o.hasTurntable ? std::to_string(o.turntable) : std::string(); }},
        {{"--set"}, "set", [](const Options& o, const Inputs&) { return setControls(o.pose); }},
        {{"--elevation"}, "elevation",
         [](const Options& o, const Inputs&) { return cameraNumber(o.pose.hasElevation, o.pose.elevationRad); }},
        {{"--azimuth"}, "azimuth",
         [](const Options& o, const Inputs&) { return cameraNumber(o.pose.hasAzimuth, o.pose.azimuthRad); }},
        {{"--twist"}, "twist",
         [](const Options& o, const Inputs&) { return cameraNumber(o.pose.hasTwist, o.pose.twistRad); }},
        {{"--dolly"}, "dolly",
         [](const Options& o, const Inputs&) { return cameraNumber(o.pose.hasDolly, o.pose.dollyUnits); }},
        {{"--look-at"}, "look-at",
         [](const Options& o, const Inputs&) {
             if (!o.pose.hasLookAt)
                 return std::string();
             return exactNumber(o.pose.lookAtPoint[0]) + "," + exactNumber(o.pose.lookAtPoint[1]) + ","
                    + exactNumber(o.pose.lookAtPoint[2]);
         }},
        {{"--transparent"}, "transparent",
         [](const Options& o, const Inputs&) { return o.transparent ? std::string("alpha") : std::string(); }},
    };
    return settings;
}

const std::vector<std::string>& optionsBesideFrames()
{
    static const std::vector<std::string> options = {
        "--frames",          // which frames: a frame's bytes depend on its number, not the range's length
        "--shard", "--resume", "--jobs", "--threads",   // which frames this run draws, and how fast
        "--output",          // the pattern: the record lies beside it, so it is the same pattern
        "--contact-sheet", "--every", "--from",         // the sheet is written whole by every run
        "--fps",             // videos and animated files only, which are never resumed
        "--quiet", "--help", "--version",
        "--check", "--list-controls", "--join",         // they draw nothing
    };
    return options;
}

RangeSettings rangeSettingsOf(const RenderOptions& options, const RangeInputs& inputs)
{
    RangeSettings record;
    for (const FrameSetting& setting : frameSettings()) {
        const std::string value = setting.value(options, inputs);
        if (!value.empty())
            record.add(setting.name, value);
    }
    return record;
}
