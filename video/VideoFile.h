// One video file made from a sequence of frames: H.264 in MP4, VP9 in WebM,
// or an animated GIF with a palette made for the whole sequence. Encoded by
// FFmpeg's libraries at a quality that keeps every frame close to the
// picture it came from. The file is written under a temporary that has no
// name until finish() succeeds, so a failed or killed encode leaves nothing.
#pragma once

#include "video/FrameSink.h"
#include "video/VideoFormat.h"

#include <memory>
#include <string>

class VideoFile : public FrameSink {
public:
    VideoFile();
    ~VideoFile() override;   // an unfinished file is abandoned
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    // Starts a video of width x height at `fps` frames a second at `path`.
    // False, with `error` saying why, when the encoder is missing or the
    // file cannot be made. The encoder's own threads start with the first
    // frame, so a process may fork between open() and then.
    bool open(VideoFormat format, const std::string& path, int width, int height, double fps,
              std::string* error);

    bool addFrame(const unsigned char* rgb, std::string* error) override;

    // Encodes what is left, completes the file and moves it into place.
    bool finish(std::string* error);

    // Drops the file; nothing is left at the target or beside it.
    void abandon();

private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder_;
};
