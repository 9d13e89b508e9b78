// Counting a frame's records in a child process: it draws the range's first
// frame into its own GL context and hands the counts back as text lines
// ("ray N", "obj WORD N", "mtl WORD N", then "end") through a pipe.
#include "headless/FrameContents.h"

#include "headless/HeadlessScene.h"
#include "headless/PosedRange.h"
#include "headless/RangeRender.h"
#include "headless/StopSignals.h"
#include "mesh/CapturedScene.h"
#include "mesh/ObjWriter.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The child's side: the counts as text, or "error WHY".
std::string countedText(HeadlessScene& scene, const RangePlan& plan)
{
    std::string error;
    if (!scene.createContext(&error))
        return "error " + error + "\n";
    // The pose goes in before priming: primeContext saves the control state, draws twice and puts
    // that state back, so the counted frame still starts from this pose.
    if (plan.posed != nullptr)
        scene.restoreState(plan.posed->startOf(0));
    scene.primeContext();
    CapturedScene captured;
    if (!scene.captureMesh(captured, &error))
        return "error " + error + "\n";
    int records = 0;
    for (const MeshPiece& piece : captured.pieces)
        records += piece.shape.kind != ShapeKind::BOX ? 1 : 0;   // the ground slab is no record
    std::string text = "ray " + std::to_string(records) + "\n";
    const ObjTexts texts = objTexts(captured, "frame.obj");
    for (const auto& line : countLinesByFirstWord(texts.obj))
        text += "obj " + line.first + " " + std::to_string(line.second) + "\n";
    for (const auto& line : countLinesByFirstWord(texts.mtl))
        text += "mtl " + line.first + " " + std::to_string(line.second) + "\n";
    return text + "end\n";
}

// One write may take only part of the text, so this goes on from where the last one stopped. It
// gives up silently on an error; the reader notices because the closing "end" is missing.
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

bool fail(std::string* error, const std::string& why)
{
    if (error != nullptr)
        *error = why;
    return false;
}

}  // namespace

// Tallies lines by their leading word: "v 1\nv 2\n\nf 1" gives v 2 and f 1. A line that starts
// with a space or tab is skipped like a blank one.
LineCounts countLinesByFirstWord(const std::string& text)
{
    LineCounts counts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::size_t wordEnd = text.find_first_of(" \t\r\n", start);
        // With no separator left, wordEnd is npos and min cuts the word at the end of the text.
        if (wordEnd > start)   // blank lines are not counted
            ++counts[text.substr(start, std::min(wordEnd, end) - start)];
        start = end + 1;
    }
    return counts;
}

// The context and control changes happen in the child's copy of the scene, so the caller's stays
// as it was. Counts are stored as they are parsed, so contents may be partly filled when this
// returns false.
bool countFrameContents(HeadlessScene& scene, const RangePlan& plan, FrameContents& contents, std::string* error)
{
    int ends[2];
    if (pipe(ends) != 0)
        return fail(error, std::string("cannot count a frame's records: ") + std::strerror(errno));
    // The child inherits a copy of any unwritten stdio text, which could otherwise be printed
    // twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        if (stopWithParent(parent))
            writeAll(ends[1], countedText(scene, plan));
        // _exit skips the exit handlers and static destructors inherited from the parent.
        _exit(0);
    }
    // While the parent held this write end open, its read would never see end of file.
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
    // Without the kill, the wait below would last until the child finished drawing.
    if (stopRequested())
        kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }   // ECHILD (SIGCHLD ignored): already reaped; the text tells
    if (stopRequested())
        return fail(error, stoppedMessage());

    // Only "end" proves the text whole: "obj v 35" cut to "obj v 3" still parses, but then the
    // input runs out and the call fails.
    std::istringstream in(text);
    std::string kind, word;
    int count = 0;
    while (in >> kind) {
        if (kind == "end")
            return true;
        if (kind == "error") {
            // The reason contains spaces, so the rest of the line is taken.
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
