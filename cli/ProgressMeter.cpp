// Progress lines and bars. A log line is a whole line written at once, so
// lines from several processes sharing one log do not interleave mid-line.
#include "cli/ProgressMeter.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// Shows how far a run has got, as a redrawn bar or as log lines. update() stores the counts, stays
// silent until the style's delay has passed, then hands over to drawBar() or to writeLine();
// finish() writes the closing text once, and the destructor calls it too. The flag shown_ links
// them: it is set by the first output, and without it finish() prints nothing. Clock and output
// can be passed in; otherwise the steady clock and standard error are used.
const int kBarWidth = 30;              // characters between the brackets
const double kLogInterval = 30;        // seconds between log lines at most
const double kBarInterval = 0.2;       // seconds between redraws of the same percentage

double steadySeconds()
{
    using namespace std::chrono;
    // A steady clock does not jump when the system time is set; only differences between its
    // readings are used.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The clock a meter reads unless given one: the steady clock, or for tests
// (MODELER_TEST_CLOCK_STEP=S) one that advances S seconds at every reading,
// so that what is shown depends on the work done, not on the machine's speed.
ProgressMeter::Clock defaultClock()
{
    const char* text = std::getenv("MODELER_TEST_CLOCK_STEP");
    char* end = nullptr;
    const double step = text != nullptr ? std::strtod(text, &end) : -1;
    if (text == nullptr || end == text || *end != '\0' || !(step >= 0 && step < 1e6))
        return steadySeconds;
    auto readings = std::make_shared<std::atomic<long>>(0);
    return [readings, step] { return step * double(readings->fetch_add(1)); };
}

void writeStderr(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

int percentOf(int done, int total)
{
    // 100LL widens the product, since an int would overflow from about 21.5 million units.
    // Division rounds down, so 199 of 200 gives 99 and 100 waits for the last unit.
    return total > 0 ? int(100LL * done / total) : 100;
}

}  // namespace

bool stderrIsTerminal()
{
    return isatty(STDERR_FILENO) != 0;
}

ProgressStyle rangeProgressStyle(const std::string& program, bool quiet)
{
    ProgressStyle style;
    style.program = program;
    style.unit = "frames";
    style.terminal = stderrIsTerminal();
    style.quiet = quiet;
    style.delaySeconds = 1;   // a run done within a second needs no progress
    return style;
}

ProgressStyle pictureProgressStyle(const std::string& program, bool quiet)
{
    ProgressStyle style = rangeProgressStyle(program, quiet);
    style.unit = "tiles";
    return style;
}

std::string formatDuration(double seconds)
{
    char text[32];
    // From 59.95 on, "%.1f" could print "60.0 s"; such values round to 60 whole seconds below and
    // read "1:00".
    if (seconds < 59.95) {
        std::snprintf(text, sizeof text, "%.1f s", seconds < 0 ? 0.0 : seconds);
        return text;
    }
    const long whole = std::lround(seconds);
    if (whole < 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

ProgressMeter::ProgressMeter(const ProgressStyle& style, Clock clock, Output output)
    : style_(style), clock_(clock ? std::move(clock) : defaultClock()),
      output_(output ? std::move(output) : Output(writeStderr)), start_(clock_())
{
    lastLine_ = start_;
}

ProgressMeter::~ProgressMeter()
{
    finish();
}

std::string ProgressMeter::counts() const
{
    return std::to_string(done_) + "/" + std::to_string(total_) + " " + style_.unit;
}

void ProgressMeter::update(int done, int total)
{
    if (style_.quiet || finished_ || total <= 0)
        return;
    done_ = done;
    total_ = total;
    const double now = clock_();
    if (now - start_ < style_.delaySeconds)
        return;   // short work shows nothing, not even its end
    if (style_.terminal) {
        drawBar(now);
        return;
    }
    const int tenth = int(10LL * done / total);
    // The first line comes as soon as the delay is over. After that, with 200 units, done = 19 is
    // still tenth 0 and done = 20 starts tenth 1.
    if (!shown_ || tenth > lastTenth_ || now - lastLine_ >= kLogInterval) {
        if (done < total)   // the whole count is written by finish()
            writeLine(now, false);
        lastTenth_ = tenth;
    }
}

void ProgressMeter::finish()
{
    if (finished_)
        return;
    finished_ = true;
    if (style_.quiet || total_ <= 0)
        return;
    const double now = clock_();
    // Work that outlasted the delay ends with its line even when its only
    // update came at the end (a picture whose reporting thread got no tile
    // until the last).
    if (!shown_ && now - start_ < style_.delaySeconds)
        return;
    if (style_.terminal) {
        drawBar(now);
        output_("\n");
    } else {
        writeLine(now, true);
    }
}

void ProgressMeter::writeLine(double now, bool last)
{
    const double elapsed = now - start_;
    std::string line = style_.program + ": " + counts() + " (" + std::to_string(percentOf(done_, total_)) + "%), ";
    if (last) {
        line += formatDuration(elapsed) + " in all\n";
    } else {
        line += formatDuration(elapsed) + " elapsed, ";
        // Assumes the remaining units take as long as the finished ones: 10 of 50 in 40 s gives 40
        // * 40 / 10 = 160 s, "2:40". With nothing done there is no rate to divide by.
        line += done_ > 0 ? "about " + formatDuration(elapsed * (total_ - done_) / done_) + " left\n"
                          : "time left not known yet\n";
    }
    output_(line);
    shown_ = true;
    lastLine_ = now;
}

void ProgressMeter::drawBar(double now)
{
    const int percent = percentOf(done_, total_);
    if (shown_ && percent == lastBarPercent_ && now - lastBar_ < kBarInterval)
        return;
    const double elapsed = now - start_;
    // At 47 percent, 14 of the 30 places are filled and 16 are dots; percent has to lie between 0
    // and 100 for the two to add up.
    const int filled = percent * kBarWidth / 100;
    std::string bar = "\r[" + std::string(std::size_t(filled), '#') + std::string(std::size_t(kBarWidth - filled), '.')
                      + "] " + counts() + " " + std::to_string(percent) + "%, " + formatDuration(elapsed);
    if (done_ < total_ && done_ > 0)
        bar += ", " + formatDuration(elapsed * (total_ - done_) / done_) + " left";
    // Measured before padding, so barLength_ holds the length of the text alone and the blanks do
    // not carry over to later bars.
    const std::size_t length = bar.size();
    if (length < barLength_)
        bar.append(barLength_ - length, ' ');   // blanks what a longer bar left
    barLength_ = length;
    output_(bar);
    shown_ = true;
    lastBar_ = now;
    lastBarPercent_ = percent;
}
