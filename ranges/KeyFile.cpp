// Keys file parsing: whitespace-separated fields, so a path holds no blanks
// and no '#'; each line is checked whole before the next is read.
#include "ranges/KeyFile.h"

#include "cli/ToolChecks.h"
#include "io/InputFile.h"

#include <charconv>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <sys/stat.h>

namespace {

bool parseFrame(const std::string& text, int& frame)
{
    // Nine digits at most keep the value within a 32-bit int (999999999), so a longer number is
    // refused here, leading zeros included.
    if (text.empty() || text.size() > 9)
        return false;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, frame);
    // The whole field must be used up, so "12a" fails. from_chars itself takes a minus sign, and
    // without the sign test "-0" would pass as frame 0.
    return result.ec == std::errc() && result.ptr == end && text[0] != '-' && text[0] != '+';
}

// Matches lower case only, and leaves `mode` as it was when the word is unknown.
bool parseMode(const std::string& text, KeyMode& mode)
{
    if (text == "step")
        mode = STEP_KEY;
    else if (text == "linear")
        mode = LINEAR_KEY;
    else if (text == "smooth")
        mode = SMOOTH_KEY;
    else
        return false;
    return true;
}

// The part before the last slash: "anim/walk.keys" gives "anim", "/walk.keys" gives "/", and a
// bare name gives "", which parseKeys takes as no prefix.
std::string folderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool parseKeys(std::istream& in, const std::string& fileName, const std::string& folder,
               std::vector<KeyLine>& keys, std::string* error)
{
    // After a failure `keys` still holds the lines accepted before the bad one, so callers must go
    // by the return value.
    keys.clear();
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        const std::string where = fileName + ":" + std::to_string(lineNumber) + ": ";
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string frameText, path, modeText, extra;
        if (!(fields >> frameText))
            continue;   // blank or comment only
        KeyLine key;
        key.lineNumber = lineNumber;
        if (!parseFrame(frameText, key.frame) || key.frame > kMaxKeyFrame)
            return fail(error, where + "'" + frameText + "' is not a frame number (0 to "
                                   + std::to_string(kMaxKeyFrame) + ")");
        if (!(fields >> path))
            return fail(error, where + "frame " + frameText + " has no position file (FRAME PATH [step|linear|smooth])");
        // With no third field the extraction fails, parseMode is skipped and the key keeps its
        // LINEAR_KEY default. The stream then stays failed, so the test for an extra field below
        // cannot fire either.
        if (fields >> modeText && !parseMode(modeText, key.mode))
            return fail(error, where + "'" + modeText + "' is not one of step, linear, smooth");
        if (fields >> extra)
            return fail(error, where + "'" + extra + "' is one field too many (FRAME PATH [step|linear|smooth])");
        // Interpolation finds its stretch by binary search and divides by the distance between
        // neighbouring frames, so keys must be sorted and a repeated frame would divide by zero.
        if (!keys.empty() && key.frame <= keys.back().frame)
            return fail(error, where + "frame " + std::to_string(key.frame) + " does not come after frame "
                                   + std::to_string(keys.back().frame));
        key.path = path[0] == '/' || folder.empty() ? path : folder + "/" + path;
        keys.push_back(key);
    }
    // Tested before the empty check, so a read error is not reported as a file without keys.
    if (in.bad())
        return fail(error, fileName + ": cannot read the keys file");
    if (keys.empty())
        return fail(error, fileName + ": holds no keys (lines of FRAME PATH [step|linear|smooth])");
    return true;
}

bool readKeyFile(const std::string& path, std::vector<KeyLine>& keys, std::string* error)
{
    std::string text, why;
    if (!readInputFile(path, kKeysFileCap, "a keys file", text, &why))
        return fail(error, "cannot read keys file '" + path + "': " + why);
    // Left in place, the mark would stick to the first field and "0" would be refused as a frame
    // number.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);   // the byte-order mark some editors start a UTF-8 file with
    std::istringstream in(text);
    return parseKeys(in, path, folderOf(path), keys, error);
}
