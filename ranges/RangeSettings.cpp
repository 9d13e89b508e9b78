// The settings record. Files the run reads (position, keys, texture) are
// recorded by a digest of their bytes, so the same content under another
// name is the same setting.
#include "ranges/RangeSettings.h"

#include "ranges/RangePlan.h"
#include "io/AtomicFile.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kHeader[] = "modeler-render range settings 1\n";

// FNV-1a, 64 bits, of a file's bytes, in hex; "unreadable" when it cannot be read.
std::string fileDigest(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "unreadable";
    std::uint64_t hash = 14695981039346656037ull;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            hash ^= static_cast<unsigned char>(buffer[i]);
            hash *= 1099511628211ull;
        }
        if (!in)
            break;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::string readRecord(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    return text.str();
}

bool writeRecord(const std::string& path, const std::string& text, std::string* error)
{
    AtomicFile file;
    if (file.open(path.c_str()) && file.write(text.data(), text.size()) && file.commit())
        return true;
    if (error != nullptr)
        *error = "cannot write the settings record '" + path + "': " + file.error();
    return false;
}

bool removeRecord(const std::string& path, std::string* error)
{
    if (unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    if (error != nullptr)
        *error = "cannot remove the settings record '" + path + "': " + std::strerror(errno);
    return false;
}

bool anyFrameExists(const RangePlan& plan)
{
    for (int i = 0; i < plan.count; ++i)
        if (exists(plan.pattern->format(plan.frameNumber(i))))
            return true;
    return false;
}

}  // namespace

void RangeSettings::add(const std::string& name, const std::string& value)
{
    entries_.emplace_back(name, value);
}

std::string RangeSettings::text() const
{
    std::string text = kHeader;
    for (const auto& entry : entries_)
        text += entry.first + " " + entry.second + "\n";
    return text;
}

std::vector<std::string> RangeSettings::differences(const std::string& recorded) const
{
    std::map<std::string, std::string> values;
    std::vector<std::string> names;
    const bool isRecord = recorded.compare(0, sizeof kHeader - 1, kHeader) == 0;
    std::istringstream in(isRecord ? recorded.substr(sizeof kHeader - 1) : std::string());
    for (std::string line; std::getline(in, line);) {
        const std::string::size_type space = line.find(' ');
        if (space != std::string::npos)
            values[line.substr(0, space)] = line.substr(space + 1);
    }
    for (const auto& entry : entries_) {
        const auto found = values.find(entry.first);
        if (found == values.end() || found->second != entry.second)
            names.push_back(entry.first);
    }
    return names;
}

// Every setting that changes what a frame holds, one line each. To add one
// (a new option that changes pixels or bytes), add a line here; a setting
// that does not apply is best left out rather than recorded as a default, so
// that records of earlier runs stay equal. Leave out what only changes
// speed or which frames a run draws (--jobs, --threads, --shard, --frames,
// --contact-sheet, --every).
RangeSettings rangeSettingsOf(const RenderOptions& o, const RangeInputs& inputs)
{
    RangeSettings s;
    s.add("size", std::to_string(o.width) + "x" + std::to_string(o.height));
    s.add("mode", lowerCase(o.modeText));
    s.add("quality", lowerCase(o.qualityText));
    if (o.raytrace)
        s.add("raytrace-samples", std::to_string(o.samples));
    s.add("ground-texture", inputs.groundTexture.empty() ? "none" : fileDigest(inputs.groundTexture));
    if (!o.positionFile.empty())
        s.add("position-file", fileDigest(o.positionFile));
    if (o.hasWalk)
        s.add("walk", std::to_string(o.walkFrame));
    if (o.hasFly)
        s.add("fly", std::to_string(o.flyFirst));
    if (o.hasKeys) {
        std::string keys = fileDigest(o.keysFile);
        for (const std::string& path : inputs.keyPositions)
            keys += "," + fileDigest(path);
        s.add("keys", keys);
    }
    if (o.hasTurntable)
        s.add("turntable", std::to_string(o.turntable));
    return s;
}

std::string settingsRecordPath(const RenderOptions& options, const RangePlan& plan)
{
    const std::string first = plan.pattern->format(plan.frameNumber(0));
    const std::string::size_type slash = first.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : first.substr(0, slash + 1);
    const std::string& text = options.pattern.text();
    const std::string::size_type patternSlash = text.rfind('/');
    return folder + "." + (patternSlash == std::string::npos ? text : text.substr(patternSlash + 1)) + ".settings";
}

bool checkSettingsRecord(const RenderOptions& options, const RangePlan& plan, const RangeSettings& settings,
                         SettingsCheck& check, std::string* error)
{
    const std::string path = settingsRecordPath(options, plan);
    // Frames first, then the record: a concurrent shard writes the record
    // before its first frame, so seeing its frame means seeing its record.
    const bool framesThere = anyFrameExists(plan);
    const std::string recorded = readRecord(path);
    check = SettingsCheck();
    if (recorded == settings.text()) {
        check.sameSettings = true;
        return true;
    }
    if (!framesThere) {
        check.wroteRecord = true;
        check.sameSettings = true;   // nothing to keep, nothing mixed
        return writeRecord(path, settings.text(), error);
    }
    if (recorded.empty()) {
        check.note = "no record of the settings the frames on disk were made with ('" + path + "')";
    } else {
        std::string names;
        for (const std::string& name : settings.differences(recorded))
            names += (names.empty() ? "" : ", ") + name;
        check.note = "the frames on disk were made with other settings (" + names + ")";
    }
    return removeRecord(path, error);
}

bool finishSettingsRecord(const RenderOptions& options, const RangePlan& plan, const RangeSettings& settings,
                          const SettingsCheck& check, bool succeeded, std::string* error)
{
    const std::string path = settingsRecordPath(options, plan);
    if (succeeded && !check.sameSettings && options.shardCount == 1)
        return writeRecord(path, settings.text(), error);   // every frame is now this run's
    if (!succeeded && check.wroteRecord && !anyFrameExists(plan))
        return removeRecord(path, error);
    return true;
}
