// Counting a frame's records in a child process: it draws the range's first
// frame into its own GL context and hands the counts back as text lines
// through a pipe.
#include "workers/FrameCounting.h"

#include "capture/FrameCount.h"
#include "cli/ToolChecks.h"
#include "workers/StopSignals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Loops because a pipe may take only part of the text at once. Other errors end it silently: the
// reader notices the missing "end" line.
void writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += std::size_t(written);
    }
}

}  // namespace

bool countFrameContents(HeadlessScene& scene, const RangePlan& plan, FrameContents& contents, std::string* error)
{
    int ends[2];
    if (pipe(ends) != 0)
        return fail(error, std::string("cannot count a frame's records: ") + std::strerror(errno));
    // Emptied before the fork, so the child inherits no buffered output that could appear twice.
    std::fflush(stdout);
    std::fflush(stderr);
    // Read before the fork, so the child knows its original parent even if that process dies at
    // once.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        if (stopWithParent(parent))
            writeAll(ends[1], frameContentsText(scene, plan));
        // Skips the exit handlers and static destructors inherited from the parent. The status is
        // 0 even after a failure, since the parent judges by the text alone.
        _exit(0);
    }
    // While the parent held this end open, read() below would never see the end of the text.
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return fail(error, std::string("cannot count a frame's records: ") + std::strerror(errno));
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(ends[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR && !stopRequested())
            continue;
        if (got <= 0)
            break;
        text.append(buffer, std::size_t(got));
    }
    close(ends[0]);
    // Killed before the wait, which would otherwise last until the child finished its draw.
    if (stopRequested())
        kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }   // ECHILD (SIGCHLD ignored): already reaped; the text tells
    if (stopRequested())
        return fail(error, stoppedMessage());

    std::istringstream in(text);
    std::string kind, word;
    int count = 0;
    // For example, "ray 12" sets rayRecords to 12 and "obj a 40" sets objLines["a"] to 40. An
    // unknown kind or a bad count leaves the loop and fails. Counts read before a failure stay in
    // `contents`.
    while (in >> kind) {
        // Only this line proves the text is whole; a child that died after "ray 12" would
        // otherwise pass for a complete count.
        if (kind == "end")
            return true;
        if (kind == "error") {
            std::getline(in >> std::ws, word);
            return fail(error, word);
        }
        if (kind == "ray" && in >> count)
            contents.rayRecords = count;
        else if ((kind == "obj" || kind == "mtl") && in >> word >> count)
            (kind == "obj" ? contents.objLines : contents.mtlLines)[word] = count;
        else
            break;
    }
    return fail(error, "the process counting a frame's records ended early");
}
