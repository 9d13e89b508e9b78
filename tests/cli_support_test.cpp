// What the batch tools share on the command line: the progress meter (bar
// on a terminal, lines in a log at every tenth or 30 s, the estimate of the
// time left, nothing for short work or with --quiet) driven by a fake clock,
// and the nearest-option hints for mistyped options.
#include "cli/OptionHints.h"
#include "cli/ProgressMeter.h"

#include <gtest/gtest.h>

namespace {

// A meter on a clock the test moves, writing into `text`.
struct MeterRig {
    double now = 100;
    std::string text;
    ProgressMeter meter(const ProgressStyle& style)
    {
        return ProgressMeter(style, [this] { return now; }, [this](const std::string& t) { text += t; });
    }
};

ProgressStyle logStyle(double delay = 0)
{
    ProgressStyle style;
    style.program = "tool";
    style.unit = "frames";
    style.delaySeconds = delay;
    return style;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::string::size_type start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

}  // namespace

TEST(ProgressMeterLog, OneLineAtEveryTenthAndTheWholeCountAtTheEnd)
{
    MeterRig rig;
    {
        ProgressMeter meter = rig.meter(logStyle());
        for (int done = 1; done <= 189; ++done) {
            rig.now += 0.1;   // 0.1 s a frame
            meter.update(done, 189);
        }
    }
    const std::vector<std::string> log = lines(rig.text);
    ASSERT_EQ(log.size(), 11u) << rig.text;   // the first frame, 10 % ... 90 %, the end
    EXPECT_EQ(log[0], "tool: 1/189 frames (0%), 0.1 s elapsed, about 18.8 s left");
    EXPECT_EQ(log[1], "tool: 19/189 frames (10%), 1.9 s elapsed, about 17.0 s left");
    EXPECT_EQ(log[9], "tool: 171/189 frames (90%), 17.1 s elapsed, about 1.8 s left");
    EXPECT_EQ(log[10], "tool: 189/189 frames (100%), 18.9 s in all");
}

TEST(ProgressMeterLog, ALineEvery30SecondsWhenTenthsComeSlowly)
{
    MeterRig rig;
    ProgressMeter meter = rig.meter(logStyle());
    meter.update(1, 1000);   // the first line
    for (int done = 2; done <= 40; ++done) {
        rig.now += 2;   // 40 frames take 78 s: less than a tenth
        meter.update(done, 1000);
    }
    const std::vector<std::string> log = lines(rig.text);
    ASSERT_EQ(log.size(), 3u) << rig.text;   // at 0 s, 30 s, 60 s
    EXPECT_EQ(log[1], "tool: 16/1000 frames (1%), 30.0 s elapsed, about 30:45 left");
}

TEST(ProgressMeterLog, ShortWorkAndQuietShowNothing)
{
    for (bool terminal : {false, true}) {
        MeterRig shortRig;
        ProgressStyle style = logStyle(1.0);
        style.terminal = terminal;
        {
            ProgressMeter meter = shortRig.meter(style);
            for (int done = 1; done <= 10; ++done) {
                shortRig.now += 0.05;   // all of it in half a second
                meter.update(done, 10);
            }
            meter.update(10, 10);   // the tracer reports its end twice
        }
        EXPECT_EQ(shortRig.text, "") << (terminal ? "on a terminal" : "in a log");
    }

    MeterRig quietRig;
    ProgressStyle quiet = logStyle();
    quiet.quiet = true;
    {
        ProgressMeter meter = quietRig.meter(quiet);
        quietRig.now += 60;
        meter.update(5, 10);
        meter.update(10, 10);
    }
    EXPECT_EQ(quietRig.text, "");
}

TEST(ProgressMeterLog, WorkPastTheDelayWhoseOnlyUpdateIsTheLastEndsWithItsLine)
{
    for (bool terminal : {false, true}) {
        MeterRig rig;
        ProgressStyle style = logStyle(1.0);
        style.terminal = terminal;
        {
            ProgressMeter meter = rig.meter(style);
            rig.now += 2.5;
            meter.update(300, 300);
        }
        EXPECT_EQ(rig.text, terminal ? "\r[##############################] 300/300 frames 100%, 2.5 s\n"
                                     : "tool: 300/300 frames (100%), 2.5 s in all\n");
    }
}

TEST(ProgressMeterLog, DelayedWorkStartsWithTheFirstUpdateAfterTheDelay)
{
    MeterRig rig;
    {
        ProgressMeter meter = rig.meter(logStyle(1.0));
        for (int done = 1; done <= 100; ++done) {
            rig.now += 1.0 / 64;   // 1.56 s in all
            meter.update(done, 100);
        }
    }
    const std::vector<std::string> log = lines(rig.text);
    ASSERT_EQ(log.size(), 5u) << rig.text;   // 64 % (1 s), 70, 80, 90 %, the end
    EXPECT_EQ(log.front(), "tool: 64/100 frames (64%), 1.0 s elapsed, about 0.6 s left");
}

TEST(ProgressMeterTerminal, TheBarShowsTheTimeLeftAndEndsItsLine)
{
    MeterRig rig;
    ProgressStyle style = logStyle();
    style.terminal = true;
    {
        ProgressMeter meter = rig.meter(style);
        rig.now += 3;
        meter.update(1, 4);
        rig.now += 3;
        meter.update(2, 4);
    }
    EXPECT_NE(rig.text.find("\r[#######.......................] 1/4 frames 25%, 3.0 s, 9.0 s left"),
              std::string::npos) << rig.text;
    EXPECT_NE(rig.text.find("2/4 frames 50%, 6.0 s, 6.0 s left"), std::string::npos) << rig.text;
    EXPECT_EQ(rig.text.back(), '\n');
    EXPECT_EQ(rig.text.find('\n'), rig.text.size() - 1);   // one line, rewritten in place
}

TEST(ProgressMeterDuration, SecondsThenMinutesThenHours)
{
    EXPECT_EQ(formatDuration(0), "0.0 s");
    EXPECT_EQ(formatDuration(59.9), "59.9 s");
    EXPECT_EQ(formatDuration(185), "3:05");
    EXPECT_EQ(formatDuration(3723), "1:02:03");
}

// --- Option hints -------------------------------------------------------------

const std::vector<std::string> kOptions = {"--pos", "--size", "--quality", "--quiet", "-q", "--frames",
                                           "--fly", "--walk", "--jobs", "--contact-sheet", "--threads", "-o",
                                           "--output"};

struct HintCase {
    const char* typed;
    const char* expected;   // "" for no suggestion
};

class NearestOption : public ::testing::TestWithParam<HintCase> {};

TEST_P(NearestOption, SuggestsASlipOnly)
{
    EXPECT_EQ(nearestOption(GetParam().typed, kOptions), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Typed, NearestOption, ::testing::Values(
    HintCase{"--qualty", "--quality"},        // a letter dropped
    HintCase{"--quailty", "--quality"},       // two letters swapped
    HintCase{"--qualityy", "--quality"},      // a letter added
    HintCase{"--frame", "--frames"},          // a prefix of one option
    HintCase{"--cont", "--contact-sheet"},
    HintCase{"--thread=4", "--threads"},      // the value is not part of the name
    HintCase{"--sizes", "--size"},
    HintCase{"--xyzzy", ""},                  // nothing close
    HintCase{"--q", "-q"},                    // one dash too many
    HintCase{"--f", ""}));

TEST(UnexpectedArguments, NamedInTheOrderTyped)
{
    const std::vector<std::string> messages =
        unexpectedArgumentMessages({"--qualty", "high", "--zzzzzz", "--jbos=2", "stray"}, kOptions);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], "--qualty: did you mean --quality?");   // "high" taken as its value
    EXPECT_EQ(messages[1], "--zzzzzz: unknown option");
    EXPECT_EQ(messages[2], "--jbos: did you mean --jobs?");
    EXPECT_EQ(messages[3], "'stray': unexpected argument");
}
