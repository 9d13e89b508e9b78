// Progress of a long run on standard error, where people look: a bar
// rewritten in place on a terminal, and plain lines in a log (a file, a pipe,
// a scheduler's output file), one at every tenth of the work or every 30
// seconds, whichever comes first. Both show what is done, the time spent and
// an estimate of the time left.
#pragma once

#include <functional>
#include <string>

struct ProgressStyle {
    std::string program;        // "modeler-render": starts every log line
    std::string unit;           // "frames", "tiles"
    bool terminal = false;      // a bar in place, else log lines
    bool quiet = false;         // --quiet: nothing at all
    double delaySeconds = 0;    // nothing is shown for work done sooner
};

class ProgressMeter {
public:
    using Clock = std::function<double()>;                   // seconds, monotonic
    using Output = std::function<void(const std::string&)>;  // text as it is written

    // Writes to standard error by the real clock; `style.terminal` is then
    // usually stderrIsTerminal().
    explicit ProgressMeter(const ProgressStyle& style, Clock clock = nullptr, Output output = nullptr);
    ~ProgressMeter();   // finish()

    // `done` of `total` units are finished (counts only grow).
    void update(int done, int total);
    // The last line: the whole count and the time it took, if anything was
    // shown or the work outlasted the delay; a bar's line is ended.
    void finish();

private:
    std::string counts() const;
    void writeLine(double now, bool last);
    void drawBar(double now);

    ProgressStyle style_;
    Clock clock_;
    Output output_;
    double start_;
    int done_ = 0, total_ = 0;
    bool shown_ = false, finished_ = false;
    int lastTenth_ = 0;           // tenths of the work already logged
    double lastLine_ = 0;         // when the last log line was written
    double lastBar_ = -1;         // when the bar was last drawn
    int lastBarPercent_ = -1;
    std::size_t barLength_ = 0;   // characters of the last bar, to blank a shorter one
};

bool stderrIsTerminal();

// A range's frames on standard error, shown only when the range takes
// longer than about a second (a quick one prints nothing).
ProgressStyle rangeProgressStyle(const std::string& program, bool quiet);
// One ray traced picture's tiles, shown the same way.
ProgressStyle pictureProgressStyle(const std::string& program, bool quiet);

// "4.2 s" under a minute, else "3:05" or "1:02:03".
std::string formatDuration(double seconds);
