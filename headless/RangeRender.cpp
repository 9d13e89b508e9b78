// Frame ranges. The flight's frames depend on each other (the fly script
// reads values earlier frames wrote), so workers are handed finished start
// states: the poses are computed in order first by running the scripts
// without drawing, which is cheap. A posed range's start states depend on
// nothing but the index, so each process computes its own. A worker sets a
// frame's start state and calls the ordinary draw, which runs the scripts
// again and reproduces that frame exactly, so the output is the same
// whatever the number of workers.
#include "headless/RangeRender.h"

#include "cli/ToolChecks.h"
#include "ranges/ContactSheet.h"
#include "headless/FrameWriter.h"
#include "headless/HeadlessScene.h"
#include "ranges/OutputPattern.h"
#include "headless/PosedRange.h"
#include "headless/StopSignals.h"
#include "mesh/MeshAnimation.h"
#include "ranges/Progress.h"
#include "video/FrameSink.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A worker's end of a video: its frames down a pipe to the encoding process.
class PipeFrameSink : public FrameSink {
public:
    PipeFrameSink(int fd, std::size_t frameBytes) : fd_(fd), frameBytes_(frameBytes) {}
    bool addFrame(const unsigned char* rgb, std::string* error) override
    {
        std::size_t done = 0;
        while (done < frameBytes_) {
            const ssize_t written = write(fd_, rgb + done, frameBytes_ - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return fail(error, std::string("cannot hand a frame to the encoding process: ") + std::strerror(errno));
            done += std::size_t(written);
        }
        return true;
    }

private:
    int fd_;
    std::size_t frameBytes_;
};

bool readWhole(int fd, unsigned char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR && !stopRequested())
            continue;
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

// The draws of the range that write something.
std::vector<int> workIndices(const RangePlan& plan)
{
    std::vector<int> indices;
    for (int i = 0; i < plan.count; ++i)
        if (plan.hasWork(i))
            indices.push_back(i);
    return indices;
}

// Draw `index`'s start state; `flightStarts` holds the flight's, in order.
ControlState startState(const RangePlan& plan, const std::vector<ControlState>& flightStarts, int index)
{
    return plan.posed != nullptr ? plan.posed->startOf(index) : flightStarts[std::size_t(index)];
}

// A posed range here: each worked draw from its own start state, the
// context primed from the first one's, as a worker does.
bool renderPosedHere(HeadlessScene& scene, const RangePlan& plan, const std::vector<int>& work,
                     std::string* error)
{
    if (!scene.createContext(error))
        return false;
    scene.restoreState(plan.posed->startOf(work.front()));
    scene.primeContext();
    ProgressBar progress(int(work.size()), plan.quiet);
    for (int index : work) {
        if (stopRequested())
            return fail(error, stoppedMessage());
        scene.restoreState(plan.posed->startOf(index));
        if (!renderFrame(scene, plan, index, error))
            return false;
        progress.advance(1);
    }
    return plan.writer->finish(error);
}

bool renderHere(HeadlessScene& scene, const RangePlan& range, std::string* error)
{
    FrameWriter writer;
    RangePlan plan = range;
    plan.writer = &writer;
    const std::vector<int> work = workIndices(plan);
    if (work.empty())
        return true;   // an empty shard, or a resumed range already complete
    if (plan.posed != nullptr)
        return renderPosedHere(scene, plan, work, error);
    // Up to the first worked draw without drawing, as a worker starts from
    // its first frame's pose; the context is primed from there.
    int i = 0;
    for (; i < work.front(); ++i)
        scene.runScripts();
    if (!scene.createContext(error))
        return false;
    scene.primeContext();
    ProgressBar progress(int(work.size()), plan.quiet);
    for (; i <= work.back(); ++i) {
        if (!plan.hasWork(i)) {
            scene.runScripts();   // what the draw would do to the controls
            continue;
        }
        if (stopRequested())
            return fail(error, stoppedMessage());
        if (!renderFrame(scene, plan, i, error))
            return false;
        progress.advance(1);
    }
    return writer.finish(error);
}

// One worker: its own GL context (made after the fork), then its share of
// the frames, one byte down `progressFd` per finished frame. Returns the
// process's exit status.
int runWorker(HeadlessScene& scene, const RangePlan& range, const std::vector<ControlState>& flightStarts,
              const std::vector<int>& mine, int progressFd, int frameFd)
{
    FrameWriter writer;   // its thread starts in this process, after the fork
    RangePlan plan = range;
    plan.writer = &writer;
    PipeFrameSink toEncoder(frameFd, std::size_t(scene.width()) * std::size_t(scene.height()) * 3);
    if (frameFd >= 0)
        plan.video = &toEncoder;
    std::string error;
    bool ok = scene.createContext(&error);
    if (ok && !mine.empty()) {
        scene.restoreState(startState(plan, flightStarts, mine.front()));
        scene.primeContext();
    }
    for (std::size_t k = 0; ok && k < mine.size(); ++k) {
        const int index = mine[k];
        if (stopRequested())
            break;
        scene.restoreState(startState(plan, flightStarts, index));
        ok = renderFrame(scene, plan, index, &error);
        if (ok && progressFd >= 0) {
            const char done = '+';
            ssize_t written;
            do
                written = write(progressFd, &done, 1);
            while (written < 0 && errno == EINTR);
            if (written < 0 && errno == EPIPE)
                break;   // the parent is gone (SIGPIPE ignored): nobody wants the rest
        }
    }
    if (!writer.finish(ok ? &error : nullptr))
        ok = false;
    if (stopRequested())
        return 1;   // the worker's caller ends by the signal; the parent reports the stop
    if (!ok)   // on a new line when the parent's progress bar holds this one
        std::fprintf(stderr, "%smodeler-render: %s\n", isatty(STDERR_FILENO) ? "\n" : "", error.c_str());
    return ok ? 0 : 1;
}

// A video's frames from the workers, in the range's order: worker w draws
// work items w, w + jobs, ..., so the next frame is always in the pipe of
// worker k % jobs. Encoding (on the writer's thread) overlaps the draws.
bool encodeWorkersFrames(const RangePlan& plan, const std::vector<int>& framePipes, int frames,
                         std::size_t frameBytes, std::string* error)
{
    FrameWriter writer;
    ProgressBar progress(frames, plan.quiet);
    const std::string path = plan.pattern->format(0);
    for (int k = 0; k < frames; ++k) {
        if (stopRequested()) {   // the caller stops the workers
            writer.finish(nullptr);
            return false;
        }
        std::vector<unsigned char> pixels(frameBytes);
        if (!readWhole(framePipes[std::size_t(k) % framePipes.size()], pixels.data(), frameBytes)) {
            if (error != nullptr)
                error->clear();   // the worker said why
            writer.finish(nullptr);
            return false;
        }
        if (!writer.submitFrame(*plan.video, path, std::move(pixels), error)) {
            writer.finish(nullptr);
            return false;
        }
        progress.advance(1);
    }
    return writer.finish(error);
}

// Passes the stop on to the workers and waits until each has removed its
// temporaries and ended; one that does not end within a while is killed.
// They are reaped by the caller's wait.
void stopWorkers(const std::vector<pid_t>& workers)
{
    for (pid_t pid : workers)
        kill(pid, SIGTERM);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (pid_t pid : workers) {
        siginfo_t info;
        for (;;) {
            info.si_pid = 0;
            const int got = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
            if ((got == 0 && info.si_pid == pid) || (got < 0 && errno != EINTR))
                break;
            if (std::chrono::steady_clock::now() > limit) {
                kill(pid, SIGKILL);
                break;
            }
            usleep(5000);
        }
    }
}

bool renderInWorkers(HeadlessScene& scene, const RangePlan& plan, std::string* error)
{
    // Every flight frame's start state, in order.
    std::vector<ControlState> starts;
    for (int i = 0; plan.posed == nullptr && i < plan.count; ++i) {
        starts.push_back(scene.saveState());
        scene.runScripts();
    }
    const std::vector<int> work = workIndices(plan);
    const int jobs = std::min<int>(plan.jobs, int(work.size()));

    int progressPipe[2];
    if (pipe(progressPipe) != 0)
        return fail(error, std::string("cannot start the workers: ") + std::strerror(errno));
    std::fflush(stdout);
    std::fflush(stderr);
    // With SIGCHLD ignored (inherited from a daemon or scheduler) finished
    // workers are reaped at once and waitpid cannot report their status:
    // take the default for as long as the workers run.
    struct sigaction defaultChild = {}, inherited = {};
    defaultChild.sa_handler = SIG_DFL;
    sigemptyset(&defaultChild.sa_mask);
    sigaction(SIGCHLD, &defaultChild, &inherited);

    // A video: one frame pipe per worker, each large enough (where the
    // system allows) for a worker to hand over a frame and draw the next.
    const bool video = isVideoOutput(plan.kind);
    const std::size_t frameBytes = std::size_t(scene.width()) * std::size_t(scene.height()) * 3;
    std::vector<int> frameReads, frameWrites;
    for (int w = 0; video && w < jobs; ++w) {
        int ends[2];
        if (pipe(ends) != 0) {
            for (int fd : frameReads)
                close(fd);
            for (int fd : frameWrites)
                close(fd);
            close(progressPipe[0]);
            close(progressPipe[1]);
            sigaction(SIGCHLD, &inherited, nullptr);
            return fail(error, std::string("cannot start the workers: ") + std::strerror(errno));
        }
        fcntl(ends[1], F_SETPIPE_SZ, int(std::min<std::size_t>(frameBytes, 1 << 20)));
        frameReads.push_back(ends[0]);
        frameWrites.push_back(ends[1]);
    }

    std::vector<pid_t> workers;
    const pid_t parent = getpid();
    bool started = true;
    for (int w = 0; w < jobs; ++w) {
        std::vector<int> mine;
        for (std::size_t k = std::size_t(w); k < work.size(); k += std::size_t(jobs))
            mine.push_back(work[k]);
        const pid_t pid = fork();
        if (pid == 0) {
            close(progressPipe[0]);
            int frameFd = -1;
            for (std::size_t p = 0; p < frameReads.size(); ++p) {   // keeps only its own write end
                close(frameReads[p]);
                if (p == std::size_t(w))
                    frameFd = frameWrites[p];
                else
                    close(frameWrites[p]);
            }
            if (video)
                close(progressPipe[1]);   // the encoding process counts frames itself
            // A worker never outlives the run: the parent's death stops it.
            const int status = stopWithParent(parent)
                                   ? runWorker(scene, plan, starts, mine, video ? -1 : progressPipe[1], frameFd)
                                   : 1;
            std::fflush(stdout);
            std::fflush(stderr);
            if (stopRequested())
                endByStopSignal();   // its temporaries are gone: the writer and files were closed
            _exit(status);
        }
        if (pid < 0) {
            started = false;
            if (error != nullptr)
                *error = std::string("cannot start a worker process: ") + std::strerror(errno);
            break;
        }
        workers.push_back(pid);
    }
    close(progressPipe[1]);
    for (int fd : frameWrites)
        close(fd);

    bool encoded = true;
    if (video && started) {
        encoded = encodeWorkersFrames(plan, frameReads, int(work.size()), frameBytes, error);
        if (!encoded)   // a worker still drawing gets EPIPE or, blocked, this
            for (pid_t pid : workers)
                kill(pid, SIGKILL);
    }
    for (int fd : frameReads)
        close(fd);

    if (!video) {
        ProgressBar progress(started ? int(work.size()) : 0, plan.quiet);
        char buffer[64];
        while (!stopRequested()) {
            pollfd waits[2] = {{progressPipe[0], POLLIN, 0}, {stopWakeFd(), POLLIN, 0}};
            if (poll(waits, waits[1].fd >= 0 ? 2 : 1, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (waits[1].revents != 0)
                while (read(waits[1].fd, buffer, sizeof buffer) > 0) {
                }
            if (waits[0].revents == 0)
                continue;
            const ssize_t got = read(progressPipe[0], buffer, sizeof buffer);
            if (got > 0)
                progress.advance(int(got));
            else if (got == 0 || errno != EINTR)
                break;
        }
    }
    close(progressPipe[0]);
    if (stopRequested())
        stopWorkers(workers);

    bool ok = started;
    for (pid_t pid : workers) {
        int status = 0;
        pid_t waited;
        do
            waited = waitpid(pid, &status, 0);
        while (waited < 0 && errno == EINTR);
        if (waited != pid) {   // nothing is known of this worker: not a success
            std::fprintf(stderr, "modeler-render: cannot learn how worker process %d ended: %s\n", int(pid),
                         std::strerror(errno));
            ok = false;
        } else if (stopRequested()) {
            ok = false;   // stopped as asked
        } else if (!encoded) {
            ok = false;   // stopped here; the encoding failure is the message
        } else if (WIFSIGNALED(status)) {
            std::fprintf(stderr, "modeler-render: a worker process ended by signal %d (%s)\n",
                         WTERMSIG(status), strsignal(WTERMSIG(status)));
            ok = false;
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ok = false;   // the worker printed its own message
        }
    }
    sigaction(SIGCHLD, &inherited, nullptr);
    if (stopRequested())
        return fail(error, stoppedMessage());
    if (!encoded)
        return false;   // with the encoder's message, or none when a worker said why
    if (!ok && started && error != nullptr)
        error->clear();
    return ok;
}

}  // namespace

namespace {

// Draws draw `index`'s contact sheet tile and places it.
bool drawTile(HeadlessScene& scene, const RangePlan& plan, int index, std::string* error)
{
    const std::vector<unsigned char> pixels = scene.drawAndCapture();
    if (stopRequested())
        return fail(error, stoppedMessage());
    if (pixels.empty())
        return fail(error, "frame " + std::to_string(plan.frameNumber(index)) + ": " + kOverflowMessage);
    plan.sheet->placeTile(index / plan.every, plan.frameNumber(index), pixels.data());
    return true;
}

}  // namespace

bool renderFrame(HeadlessScene& scene, const RangePlan& plan, int index, std::string* error)
{
    const int frame = plan.frameNumber(index);
    const bool tile = plan.hasTile(index);
    if (!plan.writesFile(index)) {   // a tile only
        if (tile)
            return drawTile(scene, plan, index, error);
        scene.draw();
        return true;
    }
    const std::string path = plan.pattern->format(frame);
    std::string why;
    bool ok = true;
    switch (plan.kind) {
    case BMP_OUTPUT:
    case PNG_OUTPUT: {
        std::vector<unsigned char> pixels = scene.drawAndCapture();
        if (stopRequested())   // a ray traced frame may have been left unfinished
            return fail(error, stoppedMessage());
        if (pixels.empty())
            return fail(error, "cannot write '" + path + "': " + kOverflowMessage);
        std::vector<unsigned char> alpha;
        if (plan.kind == PNG_OUTPUT && scene.transparent())
            alpha = scene.drawnMask();
        if (tile)
            plan.sheet->placeTile(index / plan.every, frame, pixels.data());
        if (plan.writer != nullptr)   // its message names the file, maybe an earlier frame's
            return plan.writer->submit(plan.kind, path, scene.width(), scene.height(), std::move(pixels),
                                       std::move(alpha), error);
        ok = writeImage(plan.kind, path.c_str(), scene.width(), scene.height(), pixels.data(), &why,
                        alpha.empty() ? nullptr : alpha.data());
        break;
    }
    case MP4_OUTPUT:
    case WEBM_OUTPUT:
    case GIF_OUTPUT: {
        std::vector<unsigned char> pixels = scene.drawAndCapture();
        if (tile)
            plan.sheet->placeTile(index / plan.every, frame, pixels.data());
        if (plan.writer != nullptr)
            return plan.writer->submitFrame(*plan.video, path, std::move(pixels), error);
        ok = plan.video->addFrame(pixels.data(), &why);
        break;
    }
    case RAY_OUTPUT:
    case GLB_OUTPUT:
    case GLTF_OUTPUT:
    case OBJ_OUTPUT: {
        // These exports' draws render no pixels, so a tile needs a second
        // draw from the same start state; it leaves the same state behind.
        // A mesh is captured here and, in a range, written on the writer's thread.
        // An animated file takes the captured frame and is written whole at the end.
        const ControlState start = scene.saveState();
        const bool animated = plan.kind != RAY_OUTPUT && plan.animation != nullptr;
        const bool queued = plan.kind != RAY_OUTPUT && plan.writer != nullptr && !animated;
        CapturedScene captured;
        if (plan.kind == RAY_OUTPUT)
            ok = scene.saveRay(path.c_str(), &why);
        else if (queued || animated)
            ok = scene.captureMesh(captured, &why);
        else
            ok = scene.saveMesh(plan.kind, path.c_str(), &why);
        if (ok && tile) {
            scene.restoreState(start);
            if (!drawTile(scene, plan, index, error))
                return false;
        }
        if (ok && animated) {
            plan.animation->addFrame(captured);
            return true;
        }
        if (ok && queued)
            return plan.writer->submitMesh(plan.kind, path, std::move(captured), error);
        break;
    }
    case POS_OUTPUT:
    case NO_OUTPUT:   // not reached: NO_OUTPUT writes no file
        if (tile && !drawTile(scene, plan, index, error))
            return false;
        if (!tile)
            scene.draw();
        if (plan.kind == POS_OUTPUT)
            ok = scene.savePosition(path.c_str(), &why);   // the state after the draw
        break;
    }
    if (stopRequested())
        return fail(error, stoppedMessage());
    if (!ok)
        return fail(error, "cannot write '" + path + "': " + why);
    return true;
}

bool renderRange(HeadlessScene& scene, const RangePlan& plan, std::string* error)
{
    if (plan.jobs <= 1)
        return renderHere(scene, plan, error);
    return renderInWorkers(scene, plan, error);
}
