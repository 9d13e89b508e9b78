// Worker processes. The flight's frames depend on each other (the fly
// script reads values earlier frames wrote), so workers are handed finished
// start states: the poses are computed in order first by running the
// scripts without drawing, which is cheap. A posed range's start states
// depend on nothing but the index, so each worker computes its own. A
// worker sets a frame's start state and calls the ordinary draw, which runs
// the scripts again and reproduces that frame exactly, so the output is the
// same whatever the number of workers.
#include "workers/WorkerProcesses.h"

#include "capture/HeadlessScene.h"
#include "capture/PosedRange.h"
#include "cli/ToolChecks.h"
#include "video/FrameSink.h"
#include "workers/FrameRender.h"
#include "workers/FrameWriter.h"
#include "workers/Progress.h"
#include "workers/StopSignals.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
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

// Draw `index`'s start state; `flightStarts` holds the flight's, in order.
ControlState startState(const RangePlan& plan, const std::vector<ControlState>& flightStarts, int index)
{
    return plan.posed != nullptr ? plan.posed->startOf(index) : flightStarts[std::size_t(index)];
}

// One byte down the progress pipe per frame on disk. False once the parent
// is gone (SIGPIPE stops this worker, or was ignored): nobody wants the rest.
bool tellFrameDone(int progressFd)
{
    const char done = '+';
    ssize_t written;
    do
        written = write(progressFd, &done, 1);
    while (written < 0 && errno == EINTR);
    return !(written < 0 && errno == EPIPE);
}

// One worker: its own GL context (made after the fork), then its share of
// the frames, one byte down `progressFd` per frame written. Returns the
// process's exit status.
int runWorker(HeadlessScene& scene, const RangePlan& range, const std::vector<ControlState>& flightStarts,
              const std::vector<int>& mine, int progressFd, int frameFd)
{
    // Counted from the drawing thread and the writer's thread both.
    std::atomic<bool> parentGone(false);
    const std::function<void()> finished = [&parentGone, progressFd] {
        if (progressFd >= 0 && !tellFrameDone(progressFd))
            parentGone = true;
    };
    FrameWriter writer(finished);   // its thread starts in this process, after the fork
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
    for (std::size_t k = 0; ok && k < mine.size() && !parentGone; ++k) {
        const int index = mine[k];
        if (stopRequested())
            break;
        scene.restoreState(startState(plan, flightStarts, index));
        ok = renderCountedFrame(scene, plan, index, finished, &error);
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
    ProgressBar progress(frames, plan.quiet);   // frames encoded; outlives the writer
    FrameWriter writer([&progress] { progress.advance(1); });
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

// The pipes between this process and its workers: one for progress (a
// byte per finished frame), and for a video one per worker carrying frames.
struct WorkerPipes {
    int progress[2] = {-1, -1};
    std::vector<int> frameReads, frameWrites;
};

// A video: one frame pipe per worker, each large enough (where the
// system allows) for a worker to hand over a frame and draw the next.
// On failure closes every pipe made so far, the progress pipe too.
bool openFramePipes(WorkerPipes& pipes, int jobs, std::size_t frameBytes)
{
    for (int w = 0; w < jobs; ++w) {
        int ends[2];
        if (pipe(ends) != 0) {
            for (int fd : pipes.frameReads)
                close(fd);
            for (int fd : pipes.frameWrites)
                close(fd);
            close(pipes.progress[0]);
            close(pipes.progress[1]);
            return false;
        }
        fcntl(ends[1], F_SETPIPE_SZ, int(std::min<std::size_t>(frameBytes, 1 << 20)));
        pipes.frameReads.push_back(ends[0]);
        pipes.frameWrites.push_back(ends[1]);
    }
    return true;
}

// Worker `w`'s life after the fork: it keeps only its own ends of the
// pipes, draws its share and ends, by the stop signal when one came.
[[noreturn]] void workerProcess(HeadlessScene& scene, const RangePlan& plan, const std::vector<ControlState>& starts,
                                const std::vector<int>& mine, const WorkerPipes& pipes, std::size_t w, bool video,
                                pid_t parent)
{
    close(pipes.progress[0]);
    int frameFd = -1;
    for (std::size_t p = 0; p < pipes.frameReads.size(); ++p) {   // keeps only its own write end
        close(pipes.frameReads[p]);
        if (p == w)
            frameFd = pipes.frameWrites[p];
        else
            close(pipes.frameWrites[p]);
    }
    if (video)
        close(pipes.progress[1]);   // the encoding process counts frames itself
    // A worker never outlives the run: the parent's death stops it.
    const int status = stopWithParent(parent)
                           ? runWorker(scene, plan, starts, mine, video ? -1 : pipes.progress[1], frameFd)
                           : 1;
    std::fflush(stdout);
    std::fflush(stderr);
    if (stopRequested())
        endByStopSignal();   // its temporaries are gone: the writer and files were closed
    _exit(status);
}

// Forks `jobs` workers, worker w taking work items w, w + jobs, ... False
// when one could not be started (`error` says why); those started are in
// `workers` either way.
bool forkWorkers(HeadlessScene& scene, const RangePlan& plan, const std::vector<ControlState>& starts,
                 const std::vector<int>& work, int jobs, const WorkerPipes& pipes, std::vector<pid_t>& workers,
                 std::string* error)
{
    const bool video = isVideoOutput(plan.kind);
    const pid_t parent = getpid();
    for (int w = 0; w < jobs; ++w) {
        std::vector<int> mine;
        for (std::size_t k = std::size_t(w); k < work.size(); k += std::size_t(jobs))
            mine.push_back(work[k]);
        const pid_t pid = fork();
        if (pid == 0)
            workerProcess(scene, plan, starts, mine, pipes, std::size_t(w), video, parent);
        if (pid < 0) {
            if (error != nullptr)
                *error = std::string("cannot start a worker process: ") + std::strerror(errno);
            return false;
        }
        workers.push_back(pid);
    }
    return true;
}

// The workers' frames on disk, a byte each on `progressFd`, shown as the
// range's progress until every worker has closed its end or a stop comes.
void relayProgress(int progressFd, ProgressBar& progress)
{
    char buffer[64];
    while (!stopRequested()) {
        pollfd waits[2] = {{progressFd, POLLIN, 0}, {stopWakeFd(), POLLIN, 0}};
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
        const ssize_t got = read(progressFd, buffer, sizeof buffer);
        if (got > 0)
            progress.advance(int(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
}

// After a stop, once the workers have ended: the frames they finished
// writing meanwhile, so the last progress line counts what is on disk.
void drainProgress(int progressFd, ProgressBar& progress)
{
    fcntl(progressFd, F_SETFL, fcntl(progressFd, F_GETFL) | O_NONBLOCK);
    char buffer[64];
    for (;;) {
        const ssize_t got = read(progressFd, buffer, sizeof buffer);
        if (got > 0)
            progress.advance(int(got));
        else if (got == 0 || errno != EINTR)
            return;
    }
}

// Waits for every worker. True when all ended well and the run was neither
// stopped nor failed here; a worker ended by a signal is reported here,
// one that failed has said why itself.
bool reapWorkers(const std::vector<pid_t>& workers, bool started, bool encoded)
{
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
    return ok;
}

}  // namespace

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

    WorkerPipes pipes;
    if (pipe(pipes.progress) != 0)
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

    const bool video = isVideoOutput(plan.kind);
    const std::size_t frameBytes = std::size_t(scene.width()) * std::size_t(scene.height()) * 3;
    if (video && !openFramePipes(pipes, jobs, frameBytes)) {
        const int why = errno;
        sigaction(SIGCHLD, &inherited, nullptr);
        return fail(error, std::string("cannot start the workers: ") + std::strerror(why));
    }

    std::vector<pid_t> workers;
    const bool started = forkWorkers(scene, plan, starts, work, jobs, pipes, workers, error);
    close(pipes.progress[1]);
    for (int fd : pipes.frameWrites)
        close(fd);

    bool encoded = true;
    if (video && started) {
        encoded = encodeWorkersFrames(plan, pipes.frameReads, int(work.size()), frameBytes, error);
        if (!encoded)   // a worker still drawing gets EPIPE or, blocked, this
            for (pid_t pid : workers)
                kill(pid, SIGKILL);
    }
    for (int fd : pipes.frameReads)
        close(fd);

    {
        ProgressBar progress(video || !started ? 0 : int(work.size()), plan.quiet);
        if (!video)
            relayProgress(pipes.progress[0], progress);
        if (stopRequested()) {
            stopWorkers(workers);
            drainProgress(pipes.progress[0], progress);
        }
    }   // its last line
    close(pipes.progress[0]);

    const bool ok = reapWorkers(workers, started, encoded);
    sigaction(SIGCHLD, &inherited, nullptr);
    if (stopRequested())
        return fail(error, stoppedMessage());
    if (!encoded)
        return false;   // with the encoder's message, or none when a worker said why
    if (!ok && started && error != nullptr)
        error->clear();
    return ok;
}
