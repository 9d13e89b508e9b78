// Writes a range's pictures on a thread of their own, so that encoding a
// frame and waiting for it to reach the disk overlap the drawing of the
// next one. One frame waits at most while another is being written.
#pragma once

#include "ranges/RenderOptions.h"
#include "mesh/CapturedScene.h"
#include "video/FrameSink.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FrameWriter {
public:
    // `written` is called on the writer's thread after each file or video
    // frame is written, so a count of them is what is on disk.
    using Written = std::function<void()>;
    explicit FrameWriter(Written written = nullptr) : written_(std::move(written)) {}
    ~FrameWriter();   // finishes the writes still queued
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Queues a captured frame (capture layout) to be written as BMP or PNG
    // at `path`, with `alpha` (one byte a pixel, same layout) as a PNG's
    // alpha when not empty; waits while an earlier frame is still waiting.
    // False, with `error` naming the file and the reason, once any write has
    // failed. The thread starts at the first frame (after any fork).
    bool submit(OutputKind kind, const std::string& path, int width, int height,
                std::vector<unsigned char> pixels, std::vector<unsigned char> alpha, std::string* error);

    // Queues a captured frame for `sink` (a video, or the pipe to the
    // process encoding it), named `path` in messages, as above.
    bool submitFrame(FrameSink& sink, const std::string& path, std::vector<unsigned char> pixels, std::string* error);

    // Queues a captured scene to be written as glTF or OBJ at `path`, as above.
    bool submitMesh(OutputKind kind, const std::string& path, CapturedScene scene, std::string* error);

    // Waits until every queued frame is on disk. False with the first failure.
    bool finish(std::string* error);

    // How many frames and meshes were queued so far (the drawing thread's count).
    long submitted() const { return submitted_; }

private:
    struct Job {
        OutputKind kind = NO_OUTPUT;
        std::string path;
        int width = 0, height = 0;
        std::vector<unsigned char> pixels;
        std::vector<unsigned char> alpha;   // a PNG's, or empty
        CapturedScene mesh;   // for the mesh kinds
        FrameSink* sink = nullptr;   // for a video's frames
    };
    bool queue(Job job, std::string* error);
    void writeLoop();
    bool failed(std::string* error) const;   // with the lock held

    std::mutex mutex_;
    std::condition_variable changed_;
    Job waiting_;
    bool hasWaiting_ = false;
    bool writing_ = false;
    bool stopping_ = false;
    std::string failure_;   // the first failed write's message
    Written written_;
    long submitted_ = 0;
    std::thread thread_;
};
