// Frame ranges. The flight's frames depend on each other (the fly script
// reads values earlier frames wrote), so workers are handed finished start
// states: the poses are computed in order first by running the scripts
// without drawing, which is cheap. A worker sets a frame's start state and
// calls the ordinary draw, which runs the scripts again and reproduces that
// frame exactly, so the output is the same whatever the number of workers.
#include "headless/RangeRender.h"

#include "headless/ContactSheet.h"
#include "headless/HeadlessScene.h"
#include "headless/OutputPattern.h"
#include "headless/Progress.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

bool fail(std::string* error, const std::string& message)
{
    if (error != nullptr)
        *error = message;
    return false;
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

bool renderHere(HeadlessScene& scene, const RangePlan& plan, std::string* error)
{
    if (!scene.createContext(error))
        return false;
    scene.primeContext();
    ProgressBar progress(int(workIndices(plan).size()));
    for (int i = 0; i < plan.count; ++i) {
        if (!plan.hasWork(i)) {
            scene.runScripts();   // what the draw would do to the controls
            continue;
        }
        if (!renderFrame(scene, plan, i, error))
            return false;
        progress.advance(1);
    }
    return true;
}

// One worker: its own GL context (made after the fork), then its share of
// the frames, one byte down `progressFd` per finished frame. Returns the
// process's exit status.
int runWorker(HeadlessScene& scene, const RangePlan& plan, const std::vector<ControlState>& starts,
              const std::vector<int>& mine, int progressFd)
{
    std::string error;
    bool ok = scene.createContext(&error);
    if (ok && !mine.empty()) {
        scene.restoreState(starts[std::size_t(mine.front())]);
        scene.primeContext();
    }
    for (std::size_t k = 0; ok && k < mine.size(); ++k) {
        const int index = mine[k];
        scene.restoreState(starts[std::size_t(index)]);
        ok = renderFrame(scene, plan, index, &error);
        if (ok) {
            const char done = '+';
            ssize_t written;
            do
                written = write(progressFd, &done, 1);
            while (written < 0 && errno == EINTR);
        }
    }
    if (!ok)   // on a new line when the parent's progress bar holds this one
        std::fprintf(stderr, "%smodeler-render: %s\n", isatty(STDERR_FILENO) ? "\n" : "", error.c_str());
    return ok ? 0 : 1;
}

bool renderInWorkers(HeadlessScene& scene, const RangePlan& plan, std::string* error)
{
    // Every frame's start state, in order.
    std::vector<ControlState> starts(std::size_t(plan.count));
    for (int i = 0; i < plan.count; ++i) {
        starts[std::size_t(i)] = scene.saveState();
        scene.runScripts();
    }
    const std::vector<int> work = workIndices(plan);
    const int jobs = std::min<int>(plan.jobs, int(work.size()));

    int progressPipe[2];
    if (pipe(progressPipe) != 0)
        return fail(error, std::string("cannot start the workers: ") + std::strerror(errno));
    std::fflush(stdout);
    std::fflush(stderr);

    std::vector<pid_t> workers;
    bool started = true;
    for (int w = 0; w < jobs; ++w) {
        std::vector<int> mine;
        for (std::size_t k = std::size_t(w); k < work.size(); k += std::size_t(jobs))
            mine.push_back(work[k]);
        const pid_t pid = fork();
        if (pid == 0) {
            close(progressPipe[0]);
            const int status = runWorker(scene, plan, starts, mine, progressPipe[1]);
            std::fflush(stdout);
            std::fflush(stderr);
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

    {
        ProgressBar progress(started ? int(work.size()) : 0);
        char buffer[64];
        for (;;) {
            const ssize_t got = read(progressPipe[0], buffer, sizeof buffer);
            if (got > 0)
                progress.advance(int(got));
            else if (got == 0 || errno != EINTR)
                break;
        }
    }
    close(progressPipe[0]);

    bool ok = started;
    for (pid_t pid : workers) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFSIGNALED(status)) {
            std::fprintf(stderr, "modeler-render: a worker process ended by signal %d (%s)\n",
                         WTERMSIG(status), strsignal(WTERMSIG(status)));
            ok = false;
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ok = false;   // the worker printed its own message
        }
    }
    if (!ok && started && error != nullptr)
        error->clear();
    return ok;
}

}  // namespace

bool renderFrame(HeadlessScene& scene, const RangePlan& plan, int index, std::string* error)
{
    const int frame = plan.frameNumber(index);
    const std::string path = plan.kind == NO_OUTPUT ? std::string() : plan.pattern->format(frame);
    const bool tile = plan.hasTile(index);
    std::string why;
    bool ok = true;
    switch (plan.kind) {
    case BMP_OUTPUT:
    case PNG_OUTPUT: {
        const std::vector<unsigned char> pixels = scene.drawAndCapture();
        ok = writeImage(plan.kind, path.c_str(), scene.width(), scene.height(), pixels.data(), &why);
        if (ok && tile)
            plan.sheet->placeTile(index / plan.every, frame, pixels.data());
        break;
    }
    case RAY_OUTPUT:
    case GLB_OUTPUT:
    case GLTF_OUTPUT:
    case OBJ_OUTPUT: {
        // These exports' draws render no pixels, so a tile needs a second
        // draw from the same start state; it leaves the same state behind.
        const ControlState start = scene.saveState();
        ok = plan.kind == RAY_OUTPUT ? scene.saveRay(path.c_str(), &why)
                                     : scene.saveMesh(plan.kind, path.c_str(), &why);
        if (ok && tile) {
            scene.restoreState(start);
            plan.sheet->placeTile(index / plan.every, frame, scene.drawAndCapture().data());
        }
        break;
    }
    case POS_OUTPUT:
    case NO_OUTPUT:
        if (tile)
            plan.sheet->placeTile(index / plan.every, frame, scene.drawAndCapture().data());
        else
            scene.draw();
        if (plan.kind == POS_OUTPUT)
            ok = scene.savePosition(path.c_str(), &why);   // the state after the draw
        break;
    }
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
