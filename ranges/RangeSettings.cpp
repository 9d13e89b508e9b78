// The settings record: its file, read back and compared, written and
// removed as a run's frames come and go (its lines: ranges/FrameSettings).
#include "ranges/RangeSettings.h"

#include "ranges/RangePlan.h"
#include "io/AtomicFile.h"
#include "io/InputFile.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Decides whether frames already on disk may be kept, by comparing a text record beside them with
// this run's settings. checkSettingsRecord runs before drawing and leaves its verdict in a
// SettingsCheck; finishSettingsRecord needs that same verdict after the run to write the record,
// remove it or leave it alone. Both find the file through settingsRecordPath, so they must be
// given the same options and plan.
const char kHeader[] = "modeler-render range settings 1\n";

bool exists(const std::string& path)
{
    struct stat info;
    // lstat does not follow links, so a dangling link under a frame's name still counts as there.
    return lstat(path.c_str(), &info) == 0;
}

std::string readRecord(const std::string& path)   // empty when there is none to read
{
    std::string text;
    return readInputFile(path, kSettingsFileCap, "a settings record", text, nullptr) ? text : std::string();
}

bool writeRecord(const std::string& path, const std::string& text, std::string* error)
{
    AtomicFile file;
    // The chain stops at the first step that fails, so a text that was not fully written is never
    // committed.
    if (file.open(path.c_str()) && file.write(text.data(), text.size()) && file.commit())
        return true;
    if (error != nullptr)
        *error = "cannot write the settings record '" + path + "': " + file.error();
    return false;
}

bool removeRecord(const std::string& path, std::string* error)
{
    // A record that is already absent is success, since absence is all the caller wants.
    if (unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    if (error != nullptr)
        *error = "cannot remove the settings record '" + path + "': " + std::strerror(errno);
    return false;
}

bool anyFrameExists(const RangePlan& plan)
{
    // Covers the whole range, not this shard's slice, and asks only for existence: another shard's
    // frame or a damaged one counts too.
    for (int i = 0; i < plan.count; ++i)
        if (exists(plan.pattern->format(plan.frameNumber(i))))
            return true;
    return false;
}

}  // namespace

// Call order matters: checkSettingsRecord compares whole texts, so the same entries added in
// another order would not match.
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
    // sizeof counts the terminating null, hence the - 1. A text without the header is parsed as
    // empty, which makes every name differ.
    const bool isRecord = recorded.compare(0, sizeof kHeader - 1, kHeader) == 0;
    std::istringstream in(isRecord ? recorded.substr(sizeof kHeader - 1) : std::string());
    for (std::string line; std::getline(in, line);) {
        // Only the first space separates, so a value may contain spaces but a name may not: "a b
        // c" gives name "a" and value "b c".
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

std::string settingsRecordPath(const RenderOptions& options, const RangePlan& plan)
{
    // The folder comes from a formatted name because the number field may sit in it, while the
    // file name keeps the raw pattern: "run%02d/a.png" starting at 5 gives
    // "run05/.a.png.settings".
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
        // `wroteRecord` stays false here, so a failure of this run will not remove a record it
        // merely found.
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
    // Gone before the first new frame is drawn, so a run that stops halfway leaves no record
    // vouching for a mixture.
    return removeRecord(path, error);
}

bool finishSettingsRecord(const RenderOptions& options, const RangePlan& plan, const RangeSettings& settings,
                          const SettingsCheck& check, bool succeeded, std::string* error)
{
    const std::string path = settingsRecordPath(options, plan);
    // One shard of several redraws only its slice and cannot vouch for the rest; with
    // `sameSettings` the record was already settled before drawing.
    if (succeeded && !check.sameSettings && options.shardCount == 1)
        return writeRecord(path, settings.text(), error);   // every frame is now this run's
    // The disk is looked at again because any frame made meanwhile, even by another shard, still
    // needs the record.
    if (!succeeded && check.wroteRecord && !anyFrameExists(plan))
        return removeRecord(path, error);
    return true;
}
