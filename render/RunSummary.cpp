// What a checked run would write, in one line.
#include "render/RunSummary.h"

#include "ranges/Shard.h"
#include "raytrace/PictureParts.h"

#include <sys/stat.h>

namespace {

// NO_OUTPUT leaves the switch for the "no" at the end. There is no default case, so a compiler
// that warns about unhandled enum values can point out a new kind not named here.
const char* kindName(OutputKind kind)
{
    switch (kind) {
    case BMP_OUTPUT: return "BMP";
    case PNG_OUTPUT: return "PNG";
    case RAY_OUTPUT: return "ray scene";
    case POS_OUTPUT: return "position file";
    case GLB_OUTPUT: return "GLB";
    case GLTF_OUTPUT: return "glTF";
    case OBJ_OUTPUT: return "OBJ";
    case MP4_OUTPUT: return "MP4";
    case WEBM_OUTPUT: return "WebM";
    case GIF_OUTPUT: return "GIF";
    case NO_OUTPUT: break;
    }
    return "no";
}

// "a PNG", "an MP4": by how the kind's name is spoken.
std::string withArticle(OutputKind kind)
{
    // A new kind whose spoken name starts with a vowel sound must be added here, or it gets "a".
    const bool vowel = kind == OBJ_OUTPUT || kind == MP4_OUTPUT;
    return std::string(vowel ? "an " : "a ") + kindName(kind);
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

std::string number(double value)
{
    // to_string writes six decimals, so 29.97 comes as "29.970000" and is cut to "29.97". For 30
    // the zeros are stripped only back to the point, giving "30.", which then loses the point; the
    // zero of 30 itself is never reached.
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

bool exists(const std::string& path)
{
    // Any stat failure counts as absent, an unreadable parent folder included; a folder of that
    // name counts as present.
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// "N KIND frames, 'FIRST' to 'LAST'" for the draws [begin, end) of the range.
std::string framesText(const RangePlan& plan, const OutputPattern& pattern, const char* kind, int begin, int end)
{
    // `end` is one past the last draw, hence end - 1 for the last name. An empty slice must return
    // before any name is formatted, as it has no first frame.
    const int count = end - begin;
    if (count <= 0)
        return std::string("no ") + kind + " frames (the shard is empty)";
    std::string text = std::to_string(count) + " " + kind + (count == 1 ? " frame, " : " frames, ")
                       + quoted(pattern.format(plan.frameNumber(begin)));
    if (count > 1)
        text += " to " + quoted(pattern.format(plan.frameNumber(end - 1)));
    return text;
}

// "'FIRST' to 'LAST' (K of its N frames on disk now)": every `every`-th
// frame of the range that --from reads.
std::string framesOnDisk(const RenderOptions& o, const RangePlan& plan, int every)
{
    // `last` remembers the final index visited, since `i` ends beyond the range. With 10 frames
    // and `every` 4 the loop visits 0, 4 and 8: `read` is 3 and `last` is 8. `every` must be at
    // least 1 for the loop to end.
    int onDisk = 0, read = 0, last = 0;
    for (int i = 0; i < plan.count; i += every, ++read) {
        onDisk += exists(o.sheetFromPattern.format(plan.frameNumber(i))) ? 1 : 0;
        last = i;
    }
    return quoted(o.sheetFromPattern.format(plan.frameNumber(0))) + " to "
           + quoted(o.sheetFromPattern.format(plan.frameNumber(last))) + " (" + std::to_string(onDisk) + " of its "
           + std::to_string(read) + " frames on disk now)";
}

// What the outputs of the run are, before the contact sheet.
std::string outputsText(const RenderOptions& o, const RangePlan& plan)
{
    const char* kind = kindName(o.kind);
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    // Must come before the plain single-file case, which would also match and would name the whole
    // picture as written. The shard writes only the part file, named last.
    if (!isRange(o) && !o.shardText.empty())
        return "part " + std::to_string(o.shardIndex) + " of " + std::to_string(o.shardCount) + " of "
               + withArticle(o.kind) + " picture " + quoted(o.output) + " (" + size + "), "
               + quoted(partPath(o.output, o.shardIndex, o.shardCount));
    if (!isRange(o))
        return withArticle(o.kind) + " file " + quoted(o.output) + " (" + size + ")";
    const std::string frames = std::to_string(plan.count) + " frames";
    if (isVideoOutput(o.kind))
        return withArticle(o.kind) + " video of " + frames + " at " + number(o.fps) + " fps, "
               + quoted(o.pattern.format(0)) + " (" + size + ")";
    if (o.animated)
        return std::string("an animated ") + kind + " of " + frames + " at " + number(o.fps) + " fps, "
               + quoted(o.output);
    int begin = 0, end = plan.count;
    // Narrows the range to this shard's draws. Frames that --resume would keep are still counted.
    shardSlice(plan.count, o.shardIndex, o.shardCount, begin, end);
    // The bracket opened here is closed at the return, so the shard note falls inside it:
    // "(640x480; shard 2/4 of 100 frames)".
    std::string text = framesText(plan, o.pattern, kind, begin, end) + " (" + size;
    if (o.shardCount > 1)
        text += "; shard " + std::to_string(o.shardIndex) + "/" + std::to_string(o.shardCount) + " of " + frames;
    return text + ")";
}

// The contact sheet, and for --from the frames it is made of.
std::string sheetText(const RenderOptions& o, const RangePlan& plan)
{
    // Must agree with the tile count the renderer uses and with the steps of framesOnDisk: 10
    // frames at every 4 give 9 / 4 + 1 = 3 tiles.
    const int tiles = (plan.count - 1) / plan.every + 1;
    std::string text = "a contact sheet " + quoted(o.contactSheet) + " of " + std::to_string(tiles)
                       + (tiles == 1 ? " tile" : " tiles");
    if (o.sheetFrom.empty())
        return text;
    return text + " from " + framesOnDisk(o, plan, plan.every);
}

}  // namespace

std::string describeRun(const RenderOptions& options, const RangePlan& plan, const std::string& missingFolder)
{
    std::string text = "modeler-render --check: would write ";
    const bool outputs = options.kind != NO_OUTPUT;
    // With --from, the only output besides a sheet is a video, and it takes every frame, hence the
    // step of 1; the sheet below steps by plan.every.
    if (outputs && options.sheetFrom.empty())
        text += outputsText(options, plan);
    else if (outputs)
        text += withArticle(options.kind) + " video of " + std::to_string(plan.count) + " frames at "
                + number(options.fps) + " fps, " + quoted(options.pattern.format(0)) + ", from "
                + framesOnDisk(options, plan, 1);
    if (!options.contactSheet.empty())
        text += (outputs ? ", and " : "") + sheetText(options, plan);
    // A missing output folder does not fail a --check; it is only reported here.
    if (!missingFolder.empty())
        text += "; the output folder " + quoted(missingFolder) + " does not exist yet: make it before the run";
    return text;
}
