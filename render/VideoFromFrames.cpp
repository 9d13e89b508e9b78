// Frames on disk to a video, in the range's order, one frame in memory at a
// time (a GIF keeps its frames until its palette is made, as when drawing).
#include "render/VideoFromFrames.h"

#include "render/FramesOnDisk.h"
#include "video/VideoFile.h"
#include "workers/Progress.h"
#include "workers/StopSignals.h"

#include <cstdio>
#include <vector>

namespace {

// Any kind that is neither MP4_OUTPUT nor WEBM_OUTPUT comes out as GIF, so callers must pass the
// kind of a video output; an image kind would not be noticed here.
VideoFormat formatOf(OutputKind kind)
{
    return kind == MP4_OUTPUT ? VideoFormat::MP4 : kind == WEBM_OUTPUT ? VideoFormat::WEBM : VideoFormat::GIF;
}

// Returning the status lets a caller report and leave in one return statement; the message needs
// no newline of its own.
RenderStatus refuse(const std::string& message)
{
    std::fprintf(stderr, "modeler-render: %s\n", message.c_str());
    return RENDER_FAILED;
}

// The first frame decides the video's size: one the encoder can take.
bool checkFirstFrame(const RenderOptions& options, int frames, int width, int height, std::string* error)
{
    // The tests run from the format's own rule to the total size, and the first that fails sets
    // the message, so a GIF of odd size passes the first one and can still fail the later ones.
    const VideoFormat format = formatOf(options.kind);
    if (videoNeedsEvenSize(format) && (width % 2 != 0 || height % 2 != 0)) {
        *error = "the frames are " + std::to_string(width) + "x" + std::to_string(height)
                 + ": .mp4 and .webm videos need an even width and height (use .gif, or draw them again)";
        return false;
    }
    if (!videoSizeFits(width, height)) {
        *error = "the frames are " + std::to_string(width) + "x" + std::to_string(height)
                 + ": too large for a video (FFmpeg takes (width + 128) x (height + 128) under 268435456 pixels)";
        return false;
    }
    // The leading 3.0, the bytes of one RGB pixel, turns the whole product into a double, so many
    // large frames cannot overflow an int. For example, 100 frames of 340x296 come to 3 x 340 x
    // 296 x 100 = 30192000 bytes.
    if (format == VideoFormat::GIF && 3.0 * width * height * frames > kMaxGifFrameBytes) {
        *error = std::to_string(frames) + " frames of " + std::to_string(width) + "x" + std::to_string(height)
                 + " are too many for a GIF (at most 2 GiB of frames): use .mp4 or .webm";
        return false;
    }
    return true;
}

}  // namespace

RenderStatus encodeVideoFromFrames(const RenderOptions& options, const RangePlan& plan)
{
    const OutputKind frameKind = outputKindOf(options.sheetFrom);
    const std::string target = options.pattern.format(0);   // the video's name, "%%" made '%'
    VideoFile video;
    ProgressBar progress(plan.count, options.quiet);
    // All names are made before any frame is read, because expectedFrameSize() takes the whole
    // list. Index i means the same frame here and in the loop below.
    std::vector<std::string> paths;
    for (int i = 0; i < plan.count; ++i)
        paths.push_back(options.sheetFromPattern.format(plan.frameNumber(i)));
    int videoWidth = 0, videoHeight = 0;
    std::string sizeSaid;
    expectedFrameSize(options, paths, videoWidth, videoHeight, sizeSaid);
    std::vector<unsigned char> rgb;
    for (int i = 0; i < plan.count; ++i) {
        // Asked once per frame, so a stop takes effect between two frames. Nothing is printed
        // here, and finish() is not reached.
        if (stopRequested())
            return RENDER_FAILED;   // the video is abandoned; the tool reports the stop
        const int frame = plan.frameNumber(i);
        const std::string& path = paths[std::size_t(i)];
        int width = 0, height = 0;
        std::string why;
        if (!readFrameFile(frameKind, path, width, height, rgb, &why))
            return refuse("--from: frame " + std::to_string(frame) + " '" + path + "': " + why
                          + "; no video written (it needs every frame of the range)");
        // This must come before addFrame(), which gets only a pointer to the pixels: the video was
        // opened for one size, and each buffer has to hold just that.
        if (width != videoWidth || height != videoHeight)
            return refuse("--from: frame " + std::to_string(frame) + " '" + path + "' is " + std::to_string(width)
                          + "x" + std::to_string(height) + ", not " + std::to_string(videoWidth) + "x"
                          + std::to_string(videoHeight) + " " + sizeSaid + "; no video written");
        // The video is opened only after frame 0 has been read and has passed its checks, so an
        // unusable first frame fails before the target is touched.
        if (i == 0) {
            if (!checkFirstFrame(options, plan.count, width, height, &why))
                return refuse("--from: " + why);
            if (!video.open(formatOf(options.kind), target, width, height, options.fps, &why))
                return refuse("cannot write '" + target + "': " + why);
        }
        if (!video.addFrame(rgb.data(), &why))
            return refuse("cannot write '" + target + "': " + why);
        progress.advance(1);
    }
    std::string why;
    // Success is reported only after finish() has succeeded; adding every frame is not enough.
    if (!video.finish(&why))
        return refuse("cannot write '" + target + "': " + why);
    return RENDER_OK;
}
