// Contact sheets from frames on disk. The tiles are the frames' own pixels
// placed by the same ContactSheet as a range uses, so the sheet matches the
// one the range would have written byte for byte.
#include "render/SheetFromFrames.h"

#include "render/FramesOnDisk.h"

#include "cli/ToolChecks.h"
#include "ranges/ContactSheet.h"
#include "ranges/RangePlan.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int kMaxNamedFrames = 10;   // bad frames listed one per line, then a count

}  // namespace

bool checkSheetFromFrames(RenderOptions& o, std::string* error)
{
    if (o.sheetFrom.empty())
        return true;
    const bool video = isVideoOutput(outputKindOf(o.output));
    if (o.contactSheet.empty() && !video)
        return fail(error, "--from needs --contact-sheet FILE or a video -o (.mp4, .webm, .gif) to make from the "
                           "frames");
    if ((!o.output.empty() && !video) || !o.shardText.empty() || o.resume || o.jobs != 1)
        return fail(error, "--from makes only a contact sheet or a video of the frames; it takes no -o but a "
                           "video's, no --shard, --resume or --jobs");
    // --pos and --walk may come along (a cluster's sheet job repeats the
    // range's options, a turntable's --walk among them); nothing is drawn,
    // so they change nothing.
    if (!o.pose.sets.empty())
        return fail(error, "--from draws nothing; --set belongs to the run that drew the frames");
    const OutputKind kind = outputKindOf(o.sheetFrom);
    if (kind != BMP_OUTPUT && kind != PNG_OUTPUT)
        return fail(error, "--from: '" + o.sheetFrom + "' must name .png or .bmp frames");
    std::string why;
    if (!o.sheetFromPattern.parse(o.sheetFrom, &why))
        return fail(error, "--from: '" + o.sheetFrom + "' is not a usable name pattern: " + why);
    // A keyed range's length comes from its keys file, read later; a
    // turntable's is its count unless --frames says otherwise.
    const bool manyFrames = o.frameCount > 1 || (o.hasKeys && !o.hasFrames)
                            || (o.hasTurntable && !o.hasFrames && o.turntable > 1);
    if (!o.sheetFromPattern.hasField() && manyFrames)
        return fail(error, "--from: '" + o.sheetFrom + "' needs one number field such as %03d");
    return true;
}

RenderStatus makeSheetFromFrames(const RenderOptions& options, const RangePlan& range)
{
    RangePlan plan = range;   // the range the frames were drawn for: frame numbers and tiles
    plan.sheet = nullptr;
    plan.every = contactSheetSpacing(options);
    const OutputKind kind = outputKindOf(options.sheetFrom);

    std::vector<std::string> paths;
    for (int i = 0; i < plan.count; i += plan.every)
        paths.push_back(options.sheetFromPattern.format(plan.frameNumber(i)));
    int tileWidth = 0, tileHeight = 0;
    std::string sizeSaid;
    expectedFrameSize(options, paths, tileWidth, tileHeight, sizeSaid);
    ContactSheet sheet;
    const int tiles = (plan.count - 1) / plan.every + 1;
    if (tileWidth > 0 && !sheet.init(tiles, tileWidth, tileHeight)) {
        std::fprintf(stderr, "modeler-render: --contact-sheet: %d tiles of %dx%d make too large a picture\n", tiles,
                     tileWidth, tileHeight);
        return RENDER_FAILED;
    }
    int bad = 0;
    std::vector<unsigned char> rgb;
    for (int i = 0; i < plan.count; i += plan.every) {
        const int frame = plan.frameNumber(i);
        const std::string& path = paths[std::size_t(i / plan.every)];
        int width = 0, height = 0;
        std::string why;
        bool ok = readFrameFile(kind, path, width, height, rgb, &why);
        if (ok && (width != tileWidth || height != tileHeight)) {
            ok = false;
            why = std::to_string(width) + "x" + std::to_string(height) + ", not " + std::to_string(tileWidth) + "x"
                  + std::to_string(tileHeight) + " " + sizeSaid;
        }
        if (!ok) {
            if (++bad <= kMaxNamedFrames)
                std::fprintf(stderr, "modeler-render: --from: frame %d '%s': %s\n", frame, path.c_str(), why.c_str());
            continue;
        }
        sheet.placeTile(i / plan.every, frame, rgb.data());
    }
    if (bad > 0) {
        if (bad > kMaxNamedFrames)
            std::fprintf(stderr, "modeler-render: --from: %d more bad frames\n", bad - kMaxNamedFrames);
        std::fprintf(stderr, "modeler-render: no contact sheet written: %d frame%s missing or unreadable\n", bad,
                     bad == 1 ? "" : "s");
        return RENDER_FAILED;
    }
    std::string error;
    if (!sheet.writePng(options.contactSheet.c_str(), &error)) {
        std::fprintf(stderr, "modeler-render: cannot write '%s': %s\n", options.contactSheet.c_str(), error.c_str());
        return RENDER_FAILED;
    }
    return RENDER_OK;
}
