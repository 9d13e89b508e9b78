// The writer thread takes one job at a time; the drawing thread hands over
// the next and waits only while one is already waiting. Files are written in
// the order the frames were drawn.
#include "workers/FrameWriter.h"

#include "capture/HeadlessScene.h"
#include "workers/StopSignals.h"

// Declared before the writer's thread could lose its members: finish() joins the thread first, so
// whatever the callback or a queued sink points at must outlive this object. A failure seen here
// is dropped, so callers who care call finish() themselves.
FrameWriter::~FrameWriter()
{
    finish(nullptr);
}

bool FrameWriter::failed(std::string* error) const
{
    if (failure_.empty())
        return false;
    if (error != nullptr)
        *error = failure_;
    return true;
}

bool FrameWriter::submit(OutputKind kind, const std::string& path, int width, int height,
                         std::vector<unsigned char> pixels, std::vector<unsigned char> alpha, std::string* error)
{
    Job job;
    job.kind = kind;
    job.path = path;
    job.width = width;
    job.height = height;
    job.pixels = std::move(pixels);
    job.alpha = std::move(alpha);
    return queue(std::move(job), error);
}

bool FrameWriter::submitFrame(FrameSink& sink, const std::string& path, std::vector<unsigned char> pixels,
                              std::string* error)
{
    Job job;
    job.path = path;
    job.pixels = std::move(pixels);
    // Only the address is kept, so the sink must live until finish() returns. A non-null sink
    // takes precedence over `kind`, which stays NO_OUTPUT here.
    job.sink = &sink;
    return queue(std::move(job), error);
}

bool FrameWriter::submitMesh(OutputKind kind, const std::string& path, CapturedScene scene, std::string* error)
{
    Job job;
    job.kind = kind;
    job.path = path;
    job.mesh = std::move(scene);
    return queue(std::move(job), error);
}

bool FrameWriter::queue(Job job, std::string* error)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!thread_.joinable()) {
        // finish() leaves this set; a thread started again with it still true would end after one
        // job and leave later calls waiting.
        stopping_ = false;
        thread_ = std::thread([this] { writeLoop(); });
    }
    // With A being written and B waiting, C blocks here until A is done and B is taken, or until a
    // write fails.
    changed_.wait(lock, [this] { return !hasWaiting_ || !failure_.empty(); });
    if (failed(error))
        return false;
    waiting_ = std::move(job);
    hasWaiting_ = true;
    ++submitted_;
    changed_.notify_all();
    return true;
}

bool FrameWriter::finish(std::string* error)
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Both flags matter: a job already taken is no longer waiting but may still be half
        // written. With no thread started, both are false and this passes at once.
        changed_.wait(lock, [this] { return !hasWaiting_ && !writing_; });
        stopping_ = true;
        changed_.notify_all();
    }
    // Joined with the mutex released, since the thread needs it to see `stopping_` and leave its
    // loop.
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return !failed(error);
}

void FrameWriter::writeLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return hasWaiting_ || stopping_; });
        if (!hasWaiting_)
            return;   // stopping, nothing left
        Job job = std::move(waiting_);
        hasWaiting_ = false;
        writing_ = true;
        changed_.notify_all();   // the drawing thread may hand over the next frame
        lock.unlock();
        std::string why;
        // Reading `failure_` unlocked is sound because only this thread assigns it.
        if (stopRequested() && failure_.empty())
            why = stoppedMessage();   // a stopped run writes nothing more
        const bool mesh = job.kind == GLB_OUTPUT || job.kind == GLTF_OUTPUT || job.kind == OBJ_OUTPUT;
        const unsigned char* alpha = job.alpha.empty() ? nullptr : job.alpha.data();
        const bool ok = failure_.empty() && why.empty()   // after a failure the rest is dropped
                        && (job.sink != nullptr ? job.sink->addFrame(job.pixels.data(), &why)
                            : mesh ? writeMeshFile(job.kind, job.path.c_str(), job.mesh, &why)
                                   : writeImage(job.kind, job.path.c_str(), job.width, job.height, job.pixels.data(),
                                                &why, alpha));
        // Called without the lock and before `writing_` clears, so finish() returns only after the
        // last frame is counted.
        if (ok && written_)
            written_();
        lock.lock();
        writing_ = false;
        // The first failure is kept for good, so every later submission returns false with it.
        if (!ok && failure_.empty())
            failure_ = "cannot write '" + job.path + "': " + why;
        changed_.notify_all();
    }
}
