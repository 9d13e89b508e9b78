// The "WIDTHxHEIGHT" reader both batch tools use for --size: whole decimal
// sides around one 'x' or 'X', each from 1 to the tool's limit, and the
// sizes left alone on any failure.
#include "io/ImageSize.h"

#include <gtest/gtest.h>

namespace {

struct SizeCase {
    const char* text;
    ImageSizeText result;
    int width, height;   // when OK
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << "'" << c.text << "'";
}

class ImageSizeTable : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ImageSizeTable, ReadsWholeSidesWithinTheLimit)
{
    const SizeCase& c = GetParam();
    int width = -7, height = -9;
    EXPECT_EQ(parseImageSize(c.text, 16384, width, height), c.result);
    if (c.result == ImageSizeText::OK) {
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    } else {
        EXPECT_EQ(width, -7);
        EXPECT_EQ(height, -9);
    }
}

const ImageSizeText OK = ImageSizeText::OK;
const ImageSizeText NOT_WXH = ImageSizeText::NOT_WIDTH_X_HEIGHT;
const ImageSizeText RANGE = ImageSizeText::OUT_OF_RANGE;

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageSizeTable,
    ::testing::Values(SizeCase{"340x296", OK, 340, 296}, SizeCase{"201X123", OK, 201, 123},
                      SizeCase{"1x1", OK, 1, 1}, SizeCase{"16384x16384", OK, 16384, 16384},
                      SizeCase{"0040x030", OK, 40, 30}, SizeCase{"0x10", RANGE, 0, 0},
                      SizeCase{"10x0", RANGE, 0, 0}, SizeCase{"16385x10", RANGE, 0, 0},
                      SizeCase{"10x16385", RANGE, 0, 0}, SizeCase{"", NOT_WXH, 0, 0},
                      SizeCase{"340", NOT_WXH, 0, 0}, SizeCase{"x296", NOT_WXH, 0, 0},
                      SizeCase{"340x", NOT_WXH, 0, 0}, SizeCase{"-3x4", NOT_WXH, 0, 0},
                      SizeCase{"+3x4", NOT_WXH, 0, 0}, SizeCase{" 3x4", NOT_WXH, 0, 0},
                      SizeCase{"3x4 ", NOT_WXH, 0, 0}, SizeCase{"3x4x5", NOT_WXH, 0, 0},
                      SizeCase{"3.5x4", NOT_WXH, 0, 0}, SizeCase{"3*4", NOT_WXH, 0, 0},
                      SizeCase{"99999999999x4", NOT_WXH, 0, 0}));

// The limit is the caller's: the ray tracer and the renderer pass their own.
TEST(ImageSize, TakesTheCallersLimit)
{
    int width = 0, height = 0;
    EXPECT_EQ(parseImageSize("64x65", 64, width, height), ImageSizeText::OUT_OF_RANGE);
    EXPECT_EQ(parseImageSize("64x64", 64, width, height), ImageSizeText::OK);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
}

}  // namespace
