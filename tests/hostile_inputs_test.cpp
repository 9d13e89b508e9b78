// Hostile inputs: malformed and malicious BMP headers, position files full of
// garbage, and controls and camera numbers far outside their ranges. Each
// gives its defined result, allocates no more than the input justifies, and
// draws without a GL error. Faults the sanitizers, the fuzzers and memcheck
// found are kept here as cases.
#include "tests/support/TestSupport.h"

#include "app/ModelerApplication.h"
#include "draw/DrawSettings.h"
#include "draw/RayFile.h"
#include "io/Bmp.h"
#include "io/PositionFile.h"
#include "view/ModelerView.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <sys/wait.h>

// The test program is linked with -Wl,--wrap=malloc: every malloc made by our
// own code (readBmp's pixel buffer) passes through here and is recorded.
static size_t largestMalloc = 0;
extern "C" void* __real_malloc(size_t size);
extern "C" void* __wrap_malloc(size_t size)
{
    if (size > largestMalloc)
        largestMalloc = size;
    return __real_malloc(size);
}

namespace {

// ---------------------------------------------------------------- BMP files

struct BmpFields {
    const char* magic = "BM";
    uint32_t offBits = 54;
    uint32_t infoSize = 40;
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t fileSizeField = 0;   // bfSize; the reader ignores it
};

void put(std::string& s, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s += char((v >> (8 * i)) & 0xff);
}

// Headers as described by `f`, zero bytes up to offBits (when below 4096),
// then `pixelBytes` bytes counting up from 1.
std::string bmpFile(const BmpFields& f, size_t pixelBytes)
{
    std::string s(f.magic, 2);
    put(s, f.fileSizeField, 4);
    put(s, 0, 4);                   // reserved
    put(s, f.offBits, 4);
    put(s, f.infoSize, 4);
    put(s, uint32_t(f.width), 4);
    put(s, uint32_t(f.height), 4);
    put(s, 1, 2);                   // planes
    put(s, f.bitCount, 2);
    put(s, f.compression, 4);
    put(s, 0, 4);                   // size of image
    put(s, 2834, 4);
    put(s, 2834, 4);
    put(s, 0, 4);
    put(s, 0, 4);
    if (f.offBits > s.size() && f.offBits < 4096)
        s.resize(f.offBits, '\0');
    for (size_t i = 0; i < pixelBytes; ++i)
        s += char(1 + i % 251);
    return s;
}

BmpFields dims(int32_t width, int32_t height)
{
    BmpFields f;
    f.width = width;
    f.height = height;
    return f;
}

BmpFields bits(uint16_t bitCount, uint32_t compression = 0)
{
    BmpFields f;
    f.width = 4;
    f.height = 2;
    f.bitCount = bitCount;
    f.compression = compression;
    return f;
}

BmpFields offset(uint32_t offBits)
{
    BmpFields f;
    f.offBits = offBits;
    return f;
}

BmpFields magic(const char* twoBytes)
{
    BmpFields f;
    f.magic = twoBytes;
    return f;
}

struct RefusedBmp {
    const char* name;
    std::string bytes;
};

std::ostream& operator<<(std::ostream& out, const RefusedBmp& c) { return out << c.name; }

std::string truncated(size_t length)
{
    return bmpFile(dims(2, 2), 16).substr(0, length);
}

const RefusedBmp kRefusedBmps[] = {
    {"ZeroWidth", bmpFile(dims(0, 4), 64)},
    {"ZeroHeight", bmpFile(dims(4, 0), 64)},
    {"NegativeWidth", bmpFile(dims(-2, 2), 64)},
    {"MostNegativeHeight", bmpFile(dims(2, INT32_MIN), 64)},
    {"HugeWidth", bmpFile(dims(INT32_MAX, 1), 64)},
    {"HugeWidthAndHeight", bmpFile(dims(INT32_MAX, INT32_MAX), 64)},
    // 3 x width wraps to 2 in 32 bits: a 32-bit stride would be 4 bytes, and
    // those 4 bytes are present.
    {"RowSizeOverflows32Bits", bmpFile(dims(0x55555556, 1), 4)},
    // stride x height is 0x1'0000'8000: 0x8000 in 32 bits, and present.
    {"ImageSizeOverflows32Bits", bmpFile(dims(0x4000, 0x15556), 0x8000)},
    {"OffBitsPastTheEnd", bmpFile(offset(4096), 4)},
    {"OffBitsNear4GiB", bmpFile(offset(0xFFFFFFFF), 4)},
    {"OffBitsLeavesOneByteTooFew", bmpFile(offset(55), 4).substr(0, 58)},
    {"EmptyFile", truncated(0)},
    {"OnlyTheMagic", truncated(2)},
    {"FileHeaderOneByteShort", truncated(13)},
    {"OnlyTheFileHeader", truncated(14)},
    {"InfoHeaderOneByteShort", truncated(53)},
    {"HeadersButNoPixels", truncated(54)},
    {"LastRowPadMissing", bmpFile(dims(3, 2), 24 - 3)},
    {"MagicSwapped", bmpFile(magic("MB"), 4)},
    {"MagicLowerCase", bmpFile(magic("bm"), 4)},
    {"MagicZero", bmpFile(magic("\0\0"), 4)},
    {"OneBit", bmpFile(bits(1), 64)},
    {"EightBit", bmpFile(bits(8), 64)},
    {"SixteenBit", bmpFile(bits(16), 64)},
    {"ThirtyTwoBit", bmpFile(bits(32), 64)},
    {"ZeroBit", bmpFile(bits(0), 64)},
    {"BitCount0xFFFF", bmpFile(bits(0xFFFF), 64)},
    {"EightBitRle", bmpFile(bits(8, 1), 16)},
    {"FourBitRle", bmpFile(bits(4, 2), 16)},
    {"ThirtyTwoBitBitfields", bmpFile(bits(32, 3), 64)},
    {"TwentyFourBitRleShorterThanRaw", bmpFile(bits(24, 1), 6)},
};

class RefusedBmpTest : public ::testing::TestWithParam<RefusedBmp> {};

TEST_P(RefusedBmpTest, GivesNullAndAllocatesNoMoreThanTheFile)
{
    TempDir dir;
    const std::string path = dir.path("hostile.bmp");
    const std::string& bytes = GetParam().bytes;
    writeFile(path, bytes);
    largestMalloc = 0;
    int width = -7, height = -7;
    unsigned char* pixels = readBmp(path.c_str(), width, height);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_LE(largestMalloc, bytes.size());
    std::free(pixels);
}

INSTANTIATE_TEST_SUITE_P(HostileBmp, RefusedBmpTest, ::testing::ValuesIn(kRefusedBmps),
                         [](const auto& info) { return std::string(info.param.name); });

// Files that look odd but are valid by the reader's rules: the image comes
// from bfOffBits whatever lies around it.
struct AcceptedBmp {
    const char* name;
    std::string bytes;
    int width, height;
    std::string rgb;   // expected image, bottom row first
};

std::ostream& operator<<(std::ostream& out, const AcceptedBmp& c) { return out << c.name; }

BmpFields withInfoSize(uint32_t infoSize, uint32_t offBits)
{
    BmpFields f;
    f.infoSize = infoSize;
    f.offBits = offBits;
    return f;
}

BmpFields withFileSize(uint32_t fileSize)
{
    BmpFields f;
    f.fileSizeField = fileSize;
    return f;
}

BmpFields compressed24(uint32_t compression)
{
    BmpFields f = dims(2, 1);
    f.compression = compression;
    return f;
}

// Pad bytes that are not zero are skipped, not read as pixels.
std::string garbagePads()
{
    std::string s = bmpFile(dims(1, 2), 0);
    s += std::string("\x01\x02\x03\xff", 4);
    s += std::string("\x04\x05\x06\xee", 4);
    return s;
}

// Headers the reader does not take: pixels inside the headers, or
// compressed ones, which read as raw pixels would be noise.
const RefusedBmp kRefusedHeaders[] = {
    {"OffBitsZeroPointsIntoTheHeaders", bmpFile(offset(0), 4)},
    {"OffBitsInsideTheInfoHeader", bmpFile(offset(40), 4)},
    {"RleCompressedTwentyFourBit", bmpFile(compressed24(1), 8)},
    {"BitfieldsTwentyFourBit", bmpFile(compressed24(3), 8)},
};

INSTANTIATE_TEST_SUITE_P(HostileBmpHeaders, RefusedBmpTest, ::testing::ValuesIn(kRefusedHeaders),
                         [](const auto& info) { return std::string(info.param.name); });

const AcceptedBmp kAcceptedBmps[] = {
    {"LargerInfoHeader", bmpFile(withInfoSize(124, 138), 4), 1, 1, "\x03\x02\x01"},
    {"FileSizeFieldZero", bmpFile(withFileSize(0), 4), 1, 1, "\x03\x02\x01"},
    {"FileSizeFieldHuge", bmpFile(withFileSize(0xFFFFFFFF), 4), 1, 1, "\x03\x02\x01"},
    {"TrailingJunkAfterPixels", bmpFile(dims(1, 1), 4) + std::string(1000, '\xAA'), 1, 1,
     "\x03\x02\x01"},
    {"NonZeroPadBytes", garbagePads(), 1, 2, "\x03\x02\x01\x06\x05\x04"},
};

class AcceptedBmpTest : public ::testing::TestWithParam<AcceptedBmp> {};

TEST_P(AcceptedBmpTest, ReadsTheImageFromBfOffBits)
{
    TempDir dir;
    const std::string path = dir.path("odd.bmp");
    const AcceptedBmp& c = GetParam();
    writeFile(path, c.bytes);
    largestMalloc = 0;
    int width = 0, height = 0;
    unsigned char* pixels = readBmp(path.c_str(), width, height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_LE(largestMalloc, c.bytes.size());
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pixels), size_t(width) * height * 3), c.rgb);
    std::free(pixels);
}

INSTANTIATE_TEST_SUITE_P(HostileBmp, AcceptedBmpTest, ::testing::ValuesIn(kAcceptedBmps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileBmpPath, FolderAndDeviceGiveNull)
{
    TempDir dir;
    int width = 0, height = 0;
    EXPECT_EQ(readBmp(dir.dir().c_str(), width, height), nullptr);
    EXPECT_EQ(readBmp("/dev/null", width, height), nullptr);
}

// ----------------------------------------------------------- position files

const char kCamera[] = "0.2 3.5 -20 0.25 1 2 3";

struct PositionCase {
    const char* name;
    std::string text;
    bool readable;                                   // the camera numbers were all read
    std::vector<std::pair<unsigned, float>> controls;
};

std::ostream& operator<<(std::ostream& out, const PositionCase& c) { return out << c.name; }

std::string camera(const std::string& rest)
{
    return std::string(kCamera) + "\n" + rest;
}

const std::vector<std::pair<unsigned, float>> kNone;

// `count` lines "7 0" to "7 9", over and over: the reader keeps every pair.
std::string repeatedPairs(int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "7 " + std::to_string(i % 10) + "\n";
    return s;
}

std::vector<std::pair<unsigned, float>> repeatedPairsRead(int count)
{
    std::vector<std::pair<unsigned, float>> pairs;
    for (int i = 0; i < count; ++i)
        pairs.emplace_back(7u, float(i % 10));
    return pairs;
}

const PositionCase kPositionCases[] = {
    {"BinaryGarbage", std::string("\x00\xff\x7f\x80\x01garbage\x1b[2J", 16), false, kNone},
    {"GarbageAfterTheCamera", camera(std::string("\x00\xff 3 1", 6)), true, kNone},
    {"Empty", "", false, kNone},
    {"OnlyWhitespace", " \t\r\n\v\f ", false, kNone},
    {"CameraMissingANumber", "0.2 3.5 -20 0.25 1 2\n", false, kNone},
    {"CameraLineOfText", "camera 0.2 3.5 -20 0.25 1 2 3\n0 1\n", false, kNone},
    {"CameraWordInTheMiddle", "0.2 3.5 -20 zero 1 2 3\n0 1\n", false, kNone},
    {"CameraDecimalComma", "0,2 3,5 -20 0 1 2 3\n", false, kNone},
    {"CameraNan", "nan 3.5 -20 0.25 1 2 3\n", false, kNone},
    {"CameraNanUpperCase", "0.2 NAN -20 0.25 1 2 3\n", false, kNone},
    {"CameraNanWithPayload", "0.2 3.5 nan(0x7) 0.25 1 2 3\n", false, kNone},
    {"CameraNegativeNan", "0.2 3.5 -20 -nan 1 2 3\n", false, kNone},
    {"CameraInf", "0.2 3.5 -20 0.25 inf 2 3\n", false, kNone},
    {"CameraInfinity", "0.2 3.5 -20 0.25 1 -Infinity 3\n", false, kNone},
    {"CameraHugeExponent", "0.2 3.5 -20 0.25 1 2 1e999\n", false, kNone},
    {"CameraFloatOverflow", "0.2 3.5 1e39 0.25 1 2 3\n", false, kNone},
    {"CameraExponentWithoutDigits", "0.2 3.5 -20 0.25 1 2 3e\n", false, kNone},
    {"CameraAMillionDigits", "1" + std::string(1000000, '0') + " 3.5 -20 0.25 1 2 3\n", false,
     kNone},
    {"TinyExponentsReadAsZero", "1e-999 3.5 -20 0.25 1 2 3\n0 -1e-60\n", true, {{0, -0.0f}}},
    {"CrLf", camera("0 1.5\r\n26 0.25\r\n"), true, {{0, 1.5f}, {26, 0.25f}}},
    {"CrLfOnTheCamera", "0.2\r\n3.5\r\n-20\r\n0.25\r\n1\r\n2\r\n3\r\n4 5\r\n", true, {{4, 5.0f}}},
    {"MixedWhitespace", std::string(kCamera) + "\t\v\f\r\n  3\t\t7.5 \r\n\f 9\v-2", true,
     {{3, 7.5f}, {9, -2.0f}}},
    {"NoFinalLineEnd", camera("1 2"), true, {{1, 2.0f}}},
    {"IndexWithoutValue", camera("1 2\n5\n"), true, {{1, 2.0f}}},
    {"ValueNan", camera("0 1.5\n1 nan\n2 3\n"), true, {{0, 1.5f}}},
    {"ValueInfinity", camera("0 1.5\n1 -inf\n2 3\n"), true, {{0, 1.5f}}},
    {"ValueHugeExponent", camera("0 1.5\n1 1e999\n2 3\n"), true, {{0, 1.5f}}},
    {"ValueLargestFloat", camera("1 3.4028235e38\n2 -3.4028235e38\n"), true,
     {{1, std::numeric_limits<float>::max()}, {2, -std::numeric_limits<float>::max()}}},
    {"IndexLargestUnsigned", camera("0 1\n4294967295 2\n1 3\n"), true, {{0, 1.0f}}},
    {"IndexOverflowsUnsigned", camera("0 1\n4294967296 2\n1 3\n"), true, {{0, 1.0f}}},
    {"IndexTwentyDigits", camera("0 1\n99999999999999999999 2\n1 3\n"), true, {{0, 1.0f}}},
    {"IndexNegativeLarge", camera("0 1\n-100 2\n1 3\n"), true, {{0, 1.0f}}},
    {"IndexNegativeZero", camera("-0 4\n"), true, {{0, 4.0f}}},
    {"IndexWithPlus", camera("+5 4\n"), true, {{5, 4.0f}}},
    {"IndexAsText", camera("0 1\nthree 2\n"), true, {{0, 1.0f}}},
    {"IndexHexStopsAtTheX", camera("0 1\n0x10 2\n"), true, {{0, 1.0f}}},
    {"ValueAsText", camera("0 1\n1 two\n2 3\n"), true, {{0, 1.0f}}},
    {"ManyRepeatsAllKeptInOrder", camera(repeatedPairs(100000)), true, repeatedPairsRead(100000)},
};

class HostilePositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(HostilePositionTest, ReadsWhatItCanAndNothingNonFinite)
{
    const PositionCase& c = GetParam();
    std::istringstream in(c.text);
    PositionData data;
    const bool readable = readPosition(in, NUM_CONTROLS, data);
    ASSERT_EQ(readable, c.readable);
    if (!readable)
        return;
    EXPECT_FLOAT_EQ(data.camera.twist, 0.25f);
    EXPECT_FLOAT_EQ(data.camera.lookAt[2], 3.0f);
    ASSERT_EQ(data.controls.size(), c.controls.size());
    for (size_t i = 0; i < c.controls.size(); ++i) {
        ASSERT_EQ(data.controls[i].first, c.controls[i].first) << "pair " << i;
        ASSERT_EQ(data.controls[i].second, c.controls[i].second) << "pair " << i;
        ASSERT_EQ(std::signbit(data.controls[i].second), std::signbit(c.controls[i].second))
            << "pair " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(HostilePosition, HostilePositionTest, ::testing::ValuesIn(kPositionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------- controls and camera out of range

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kExtremes[] = {1e30, -1e30, 3.4e38, -3.4e38, 1e300, -1e300, kInf, -kInf, kNan,
                            2147483648.0, -2147483649.0};

// Every draw leaves no GL error and the model-view stack as it found it.
class ExtremeValuesTest : public CreatureTest {
protected:
    int contextWidth() const override { return 96; }
    int contextHeight() const override { return 84; }

    void SetUp() override
    {
        CreatureTest::SetUp();
        setQuality(POOR);
    }

    void drawAndCheck(const std::string& what)
    {
        for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {}   // clear earlier errors
        view->draw();
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, 1) << what;
        GLenum error = glGetError();
        EXPECT_EQ(error, GLenum(GL_NO_ERROR)) << what;
    }
};

TEST_F(ExtremeValuesTest, EveryControlDrawsAtEveryExtreme)
{
    for (bool animating : {false, true}) {
        ModelerApplication::instance()->setAnimating(animating);
        for (int control = 0; control < NUM_CONTROLS; ++control) {
            const double start = value(control);
            for (double v : kExtremes) {
                setValue(control, v);
                drawAndCheck("control " + std::to_string(control) + " = " + std::to_string(v)
                             + (animating ? " animating" : ""));
            }
            setValue(control, start);
            setValue(ANIMATE_FLY, 0);
            setValue(ANIMATE_WALK, 0);
        }
    }
}

TEST_F(ExtremeValuesTest, AllLightsAndSlidersExtremeAtOnceInEveryMode)
{
    ModelerApplication::instance()->setAnimating(true);
    for (RenderMode mode : {NORMAL, WIREFRAME, FLAT_SHADED}) {
        setRenderMode(mode);
        for (double v : kExtremes) {
            for (int control = 0; control < NUM_CONTROLS; ++control)
                setValue(control, v);
            drawAndCheck("mode " + std::to_string(mode) + ", all = " + std::to_string(v));
        }
    }
}

// A walk frame far outside the script's frames still takes the band its sign
// calls for: below zero the crouch (legs bent by at least the frame-0 amount),
// far past the end the last band (left leg positive, right leg negative).
TEST_F(ExtremeValuesTest, WalkFramesFarOutsideTheScriptKeepTheirSign)
{
    for (double frame : {-1e30, -3.4e38, -kInf, -2147483649.0, -2147483648.0}) {
        setValue(ANIMATE_WALK, frame);
        drawAndCheck("walk " + std::to_string(frame));
        EXPECT_GE(value(LOWER_LEFT_LEG), 90) << frame;
        EXPECT_GE(value(LOWER_RIGHT_LEG), 90) << frame;
    }
    for (double frame : {1e30, 3.4e38, kInf, 2147483648.0, 2147483647.0}) {
        setValue(ANIMATE_WALK, frame);
        drawAndCheck("walk " + std::to_string(frame));
        EXPECT_GT(value(LOWER_LEFT_LEG), 0) << frame;
        EXPECT_LT(value(LOWER_RIGHT_LEG), 0) << frame;
    }
    setValue(ANIMATE_WALK, kNan);
    drawAndCheck("walk nan");
    for (int control = 0; control < NUM_CONTROLS; ++control) {
        if (control != ANIMATE_WALK) {
            EXPECT_TRUE(std::isfinite(value(control))) << control;
        }
    }
}

// A flight frame far past the last one wraps to frame 0 like frame 188 does.
TEST_F(ExtremeValuesTest, FlyFramesFarPastTheEndWrapToTheStart)
{
    ModelerApplication::instance()->setAnimating(true);
    for (double frame : {188.0, 1e30, 3.4e38, kInf, 2147483648.0}) {
        setValue(ANIMATE_FLY, frame);
        drawAndCheck("fly " + std::to_string(frame));
        EXPECT_EQ(value(ANIMATE_FLY), 0) << frame;
    }
    for (double frame : {-1e30, -kInf, kNan}) {
        setValue(ANIMATE_FLY, frame);
        drawAndCheck("fly " + std::to_string(frame));
        EXPECT_TRUE(std::isfinite(value(ANIMATE_FLY))) << frame;
    }
}

TEST_F(ExtremeValuesTest, CameraNumbersAtTheLimitsOfAFloat)
{
    const float big = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float cameras[][7] = {
        {big, big, big, big, big, big, big},
        {-big, -big, -big, -big, -big, -big, -big},
        {tiny, tiny, tiny, tiny, tiny, tiny, tiny},
        {0, 0, 0, 0, 0, 0, 0},             // eye at the look-at point
        {1.5707964f, 0, -20, 0, 0, 0, 0},   // looking straight down
    };
    for (const auto& c : cameras) {
        view->camera->setElevation(c[0]);
        view->camera->setAzimuth(c[1]);
        view->camera->setDolly(c[2]);
        view->camera->setTwist(c[3]);
        view->camera->setLookAt(Vec3f(c[4], c[5], c[6]));
        drawAndCheck("camera " + std::to_string(c[0]) + " " + std::to_string(c[2]));
    }
}

// Render modes and qualities that are none of the listed ones (a value an
// int can hold, not one of the names) draw like the last mode set and the
// default tessellation, without a GL error.
TEST_F(ExtremeValuesTest, UnlistedRenderModesAndQualitiesDraw)
{
    for (int mode : {0, 7, -1, 1 << 30}) {
        setRenderMode(RenderMode(mode));
        setQuality(Quality(mode));
        drawAndCheck("mode and quality " + std::to_string(mode));
    }
}

// The ray export writes every number, however large, without overrunning its
// text buffers, and the file ends complete.
TEST_F(ExtremeValuesTest, RayExportOfExtremeValuesIsWrittenWhole)
{
    TempDir dir;
    const std::string path = dir.path("extreme.ray");
    for (int control = 0; control < NUM_CONTROLS; ++control)
        setValue(control, -1.7e308);
    view->camera->setDolly(-std::numeric_limits<float>::max());
    ASSERT_TRUE(openRayFile(path.c_str()));
    view->draw();
    ASSERT_TRUE(closeRayFile());
    const std::string text = readFile(path);
    EXPECT_GT(text.size(), 1000u);
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace

// ---------------------------------------------------------------- at exit

namespace {

// A view that counts its destructions.
int viewsDestroyed = 0;

class CountedView : public ModelerView {
public:
    using ModelerView::ModelerView;
    ~CountedView() override { ++viewsDestroyed; }
};

ModelerView* createCountedView(int x, int y, int w, int h, const char* label)
{
    return new CountedView(x, y, w, h, label);
}

}  // namespace

// The entry point deletes the application after the loop; the windows and
// every widget in them go with it (memcheck found the model window lost).
TEST(ApplicationExit, DeletingTheApplicationDeletesItsWindowsAndView)
{
    ControlSpec controls[NUM_CONTROLS];
    fillControlTable(controls);
    ModelerApplication::instance()->Init(createCountedView, controls, NUM_CONTROLS);
    viewsDestroyed = 0;
    delete ModelerApplication::instance();
    EXPECT_EQ(viewsDestroyed, 1);
}

// ------------------------------------------------------ the headless renderer

#ifdef MODELER_RENDER_PATH
// Runs the renderer with `args` (no display) and returns its exit status, or
// -1 when it did not exit normally (a crash or a sanitizer abort).
static int runRenderer(const std::string& args)
{
    const std::string command = "env -u DISPLAY '" MODELER_RENDER_PATH "' " + args + " 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every control and camera number at the edge of a float: the renderer draws
// it and writes pictures and the position file whole; the ray scene and the
// mesh outputs, whose coordinates overflow there, are refused with no file.
TEST(HostileRenderer, WritesEveryOutputForValuesAtTheLimitsOfAFloat)
{
    TempDir dir;
    std::string text = "3.4e38 -3.4e38 3.4e38 -3.4e38 3.4e38 -3.4e38 1e30\n";
    for (int i = 0; i < NUM_CONTROLS; ++i)
        text += std::to_string(i) + (i % 2 ? " -3.4e38\n" : " 3.4e38\n");
    writeFile(dir.path("extreme.pos"), text);
    const std::string pos = "--pos '" + dir.path("extreme.pos") + "' --size 48x40 -o ";

    ASSERT_EQ(runRenderer(pos + "'" + dir.path("out.bmp") + "'"), 0);
    EXPECT_EQ(readFile(dir.path("out.bmp")).size(), 54u + 144u * 40u);
    ASSERT_EQ(runRenderer(pos + "'" + dir.path("out.png") + "'"), 0);
    EXPECT_GT(readFile(dir.path("out.png")).size(), 8u);

    ASSERT_EQ(runRenderer(pos + "'" + dir.path("out.pos") + "'"), 0);
    std::istringstream saved(readFile(dir.path("out.pos")));
    PositionData data;
    ASSERT_TRUE(readPosition(saved, NUM_CONTROLS, data));
    EXPECT_EQ(data.controls.size(), size_t(NUM_CONTROLS));

    for (const char* name : {"out.ray", "out.glb", "out.gltf", "out.obj"}) {
        EXPECT_EQ(runRenderer(pos + "'" + dir.path(name) + "'"), 1) << name;
        EXPECT_FALSE(fileExists(dir.path(name))) << name;
    }
}

TEST(HostileRenderer, RefusesANanCameraAndGarbage)
{
    TempDir dir;
    writeFile(dir.path("nan.pos"), "nan 3.5 -20 0 0 0 0\n0 1\n");
    writeFile(dir.path("garbage.pos"), std::string("\x7f" "ELF\x02\x01\x01\x00\xff\xfe", 10));
    for (const char* name : {"nan.pos", "garbage.pos"}) {
        EXPECT_EQ(runRenderer("--pos '" + dir.path(name) + "' -o '" + dir.path("out.bmp") + "'"), 1)
            << name;
        EXPECT_FALSE(fileExists(dir.path("out.bmp"))) << name;
    }
}
#endif
