// Range planning without a GL context: shard slices and their option, and
// output name patterns (keyframes and turntables: keyframes_test.cpp).
#include "ranges/OutputPattern.h"
#include "ranges/Shard.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

// ---------------------------------------------------------------------------
// Slices: contiguous, in order, covering the range once, lengths within one.

TEST(ShardSlice, CoversTheRangeOnceInNearlyEqualSlices)
{
    // Rows with more shards than items, such as 3 in 8, must give empty slices. In 100 in 100000 a
    // slice can only hold 0 or 1 items.
    const int table[][2] = {{189, 1}, {189, 2}, {189, 4}, {189, 7}, {12, 5}, {3, 8}, {1, 1}, {189, 189}, {100, 100000}};
    for (const auto& row : table) {
        const int length = row[0], count = row[1];
        SCOPED_TRACE(std::to_string(length) + " in " + std::to_string(count));
        // The first slice replaces both extremes, since shortest starts at the largest possible
        // length and longest at the smallest.
        int next = 0, shortest = length, longest = 0;
        for (int k = 0; k < count; ++k) {
            // Starting at -1 makes a slice that was never filled in fail the next check, because
            // next is never negative.
            int begin = -1, end = -1;
            shardSlice(length, k, count, begin, end);
            // Stops at the first gap or overlap; carrying on could report a failure for each of up
            // to 100000 slices.
            ASSERT_EQ(begin, next);
            ASSERT_LE(begin, end);
            shortest = std::min(shortest, end - begin);
            longest = std::max(longest, end - begin);
            next = end;
        }
        EXPECT_EQ(next, length);
        EXPECT_LE(longest - shortest, 1);
    }
}

// k counts from 0, so 3/4 is the last of four shards and 4/4 is already out of range. The error
// pointer may be null.
TEST(ShardParse, AcceptsKOfNOnly)
{
    int k = -1, n = -1;
    EXPECT_TRUE(parseShard("0/1", k, n, nullptr));
    EXPECT_TRUE(parseShard("3/4", k, n, nullptr));
    EXPECT_EQ(k, 3);
    EXPECT_EQ(n, 4);
    for (const char* bad : {"", "4/4", "1/0", "-1/4", "1/-4", "a/4", "1/4x", "1 /4", "1", "/4", "1/", "0/100001",
                            "99999999999/1"}) {
        std::string error;
        EXPECT_FALSE(parseShard(bad, k, n, &error)) << bad;
        EXPECT_NE(error.find("--shard"), std::string::npos) << bad;
    }
}

// ---------------------------------------------------------------------------
// Output name patterns: exactly one integer field, formatted by our code.

struct PatternCase {
    const char* text;
    bool valid;
    const char* name7;   // the name for frame 7 when valid
};

void PrintTo(const PatternCase& c, std::ostream* os)
{
    *os << c.text;
}

class OutputPatternTable : public ::testing::TestWithParam<PatternCase> {};

// A mismatch ends the test at the ASSERT, so format runs only on a pattern that parsed.
TEST_P(OutputPatternTable, AcceptsOneIntegerFieldOnly)
{
    const PatternCase& c = GetParam();
    OutputPattern pattern;
    std::string error;
    ASSERT_EQ(pattern.parse(c.text, &error), c.valid) << c.text;
    if (c.valid)
        EXPECT_EQ(pattern.format(7), c.name7);
    else
        EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, OutputPatternTable,
    ::testing::Values(PatternCase{"frames/fly%03d.png", true, "frames/fly007.png"},
                      PatternCase{"f%d.bmp", true, "f7.bmp"},
                      PatternCase{"f%i.bmp", true, "f7.bmp"},
                      PatternCase{"f%-4d|.bmp", true, "f7   |.bmp"},
                      PatternCase{"f%.2u.bmp", true, "f07.bmp"},
                      PatternCase{"100%%-%d.png", true, "100%-7.png"},
                      PatternCase{"plain.png", true, "plain.png"},
                      PatternCase{"f%s.png", false, ""},
                      PatternCase{"f%n%d.png", false, ""},
                      PatternCase{"f%x.png", false, ""},
                      PatternCase{"f%ld.png", false, ""},
                      PatternCase{"f%*d.png", false, ""},
                      PatternCase{"f%100d.png", false, ""},
                      PatternCase{"f%d%d.png", false, ""},
                      PatternCase{"f%", false, ""}),
    [](const ::testing::TestParamInfo<PatternCase>& info) {
        // GoogleTest allows only letters, digits and underscores here, so the pattern text cannot
        // serve; the index keeps names unique, as in Valid0 and Rejected7.
        return std::string(info.param.valid ? "Valid" : "Rejected") + std::to_string(info.index);
    });
