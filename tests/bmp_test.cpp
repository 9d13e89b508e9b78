// 24-bit BMP files: the bytes written, round trips through every row padding,
// refusal of other variants and of damaged or hostile headers, and saves that
// fail without harming the file already there.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "io/Bmp.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

// Every malloc in this program passes through here so a test can see the
// sizes that readBmp and writeBmp ask for while a probe is active. Under
// AddressSanitizer the blocks must come from its allocator (its free() gets
// them back), reached through the name its malloc interceptor carries.
#if defined(__SANITIZE_ADDRESS__)
#define MODELER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MODELER_ASAN 1
#endif
#endif
#ifdef MODELER_ASAN
extern "C" void* __interceptor_malloc(size_t size);
#define MODELER_REAL_MALLOC __interceptor_malloc
#else
extern "C" void* __libc_malloc(size_t size);
#define MODELER_REAL_MALLOC __libc_malloc
#endif

namespace {
std::atomic<bool> gProbing{false};
std::atomic<size_t> gLargest{0};
std::atomic<int> gAtLeastThreshold{0};
size_t gThreshold = 0;
}  // namespace

extern "C" void* malloc(size_t size)
{
    if (gProbing.load(std::memory_order_relaxed)) {
        size_t largest = gLargest.load();
        while (size > largest && !gLargest.compare_exchange_weak(largest, size)) {
        }
        if (size >= gThreshold)
            ++gAtLeastThreshold;
    }
    return MODELER_REAL_MALLOC(size);
}

namespace {

// Records allocations made during its lifetime.
class AllocationProbe {
public:
    explicit AllocationProbe(size_t threshold)
    {
        gThreshold = threshold;
        gLargest = 0;
        gAtLeastThreshold = 0;
        gProbing = true;
    }
    ~AllocationProbe() { gProbing = false; }
    void stop() { gProbing = false; }
    size_t largest() const { return gLargest; }
    int atLeastThreshold() const { return gAtLeastThreshold; }
};

uint32_t le32(const std::string& bytes, size_t at)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const std::string& bytes, size_t at)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return uint16_t(p[0] | p[1] << 8);
}

void put32(std::string& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (8 * i)) & 0xff);
}

// A BMP assembled by hand: the headers with the given fields, `gap` bytes of
// junk before the pixel data, then `pixels` as they are.
std::string craftBmp(int32_t width, int32_t height, uint16_t bitCount, const std::string& pixels,
                     uint32_t gap = 0)
{
    std::string bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes, 2, uint32_t(54 + gap + pixels.size()));
    put32(bytes, 10, 54 + gap);
    put32(bytes, 14, 40);
    put32(bytes, 18, uint32_t(width));
    put32(bytes, 22, uint32_t(height));
    bytes[26] = 1;
    bytes[28] = char(bitCount & 0xff);
    bytes[29] = char(bitCount >> 8);
    return bytes + std::string(gap, '\x5a') + pixels;
}

std::vector<unsigned char> testImage(int width, int height, unsigned seed)
{
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    unsigned state = seed;
    for (unsigned char& byte : rgb) {
        state = state * 1103515245u + 12345u;
        byte = (state >> 16) & 0xff;
    }
    return rgb;
}

int openFileCount()
{
    return int(listFolder("/proc/self/fd").size());
}

}  // namespace

class BmpTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.path("image.bmp");
};

TEST_F(BmpTest, OneByOneImageIs58Bytes)
{
    const unsigned char rgb[3] = {10, 20, 30};
    ASSERT_TRUE(writeBmp(path.c_str(), 1, 1, rgb));
    const std::string file = readFile(path);
    ASSERT_EQ(file.size(), 58u);
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(le32(file, 2), 58u);          // bfSize
    EXPECT_EQ(le32(file, 6), 0u);           // both reserved fields
    EXPECT_EQ(le32(file, 10), 54u);         // bfOffBits
    EXPECT_EQ(le32(file, 14), 40u);         // biSize
    EXPECT_EQ(le32(file, 18), 1u);          // width
    EXPECT_EQ(le32(file, 22), 1u);          // height
    EXPECT_EQ(le16(file, 26), 1u);          // planes
    EXPECT_EQ(le16(file, 28), 24u);         // bits per pixel
    EXPECT_EQ(le32(file, 30), 0u);          // compression
    EXPECT_EQ(le32(file, 34), 0u);          // image size
    EXPECT_EQ(le32(file, 38), 2834u);       // pixels per metre, about 72 dpi
    EXPECT_EQ(le32(file, 42), 2834u);
    EXPECT_EQ(le32(file, 46), 0u);
    EXPECT_EQ(le32(file, 50), 0u);
    EXPECT_EQ(file.substr(54), std::string("\x1e\x14\x0a\x00", 4));   // B, G, R, pad
}

TEST(BmpStride, WidthsOneToFour)
{
    EXPECT_EQ(bmpRowStride(1), 4);
    EXPECT_EQ(bmpRowStride(2), 8);
    EXPECT_EQ(bmpRowStride(3), 12);
    EXPECT_EQ(bmpRowStride(4), 12);
}

struct SizeCase { int width, height; size_t stride; };
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width << " x " << c.height; }

class BmpRoundTrip : public BmpTest, public ::testing::WithParamInterface<SizeCase> {};

// Written bytes: rows in the caller's order, B G R, zero padding; read back:
// the same image.
TEST_P(BmpRoundTrip, WriteThenReadGivesTheSameImage)
{
    const SizeCase c = GetParam();
    const std::vector<unsigned char> rgb = testImage(c.width, c.height, unsigned(c.width * 31 + c.height));
    ASSERT_TRUE(writeBmp(path.c_str(), c.width, c.height, rgb.data()));

    const std::string file = readFile(path);
    ASSERT_EQ(file.size(), 54 + c.stride * c.height);
    EXPECT_EQ(le32(file, 2), file.size());
    const size_t rowBytes = size_t(c.width) * 3;
    for (int row = 0; row < c.height; ++row) {
        const size_t at = 54 + row * c.stride;
        for (size_t j = 0; j < rowBytes; j += 3) {
            const unsigned char* src = &rgb[row * rowBytes + j];
            ASSERT_EQ(uint8_t(file[at + j]), src[2]) << "row " << row << ", byte " << j;
            ASSERT_EQ(uint8_t(file[at + j + 1]), src[1]);
            ASSERT_EQ(uint8_t(file[at + j + 2]), src[0]);
        }
        for (size_t pad = rowBytes; pad < c.stride; ++pad)
            EXPECT_EQ(file[at + pad], '\0') << "row " << row << " pad " << pad;
    }

    int width = -1, height = -1;
    unsigned char* read = readBmp(path.c_str(), width, height);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(std::memcmp(read, rgb.data(), rgb.size()), 0);
    std::free(read);
    EXPECT_EQ(listFolder(dir.dir()), std::vector<std::string>{"image.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Widths, BmpRoundTrip, ::testing::Values(
    SizeCase{1, 1, 4}, SizeCase{1, 5, 4}, SizeCase{2, 3, 8}, SizeCase{3, 4, 12},
    SizeCase{4, 3, 12}, SizeCase{5, 7, 16}, SizeCase{6, 2, 20}, SizeCase{7, 6, 24},
    SizeCase{13, 9, 40}, SizeCase{64, 3, 192}, SizeCase{341, 17, 1024}),
    [](const ::testing::TestParamInfo<SizeCase>& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

// Pixel data is read from bfOffBits, wherever that is; B G R becomes R G B
// and the row padding is dropped.
TEST_F(BmpTest, ReadsPixelDataFromItsOffset)
{
    // Width 3 (3 pad bytes per row), height 3, stored bottom row first.
    std::string pixels;
    for (int row = 0; row < 3; ++row) {
        for (int x = 0; x < 3; ++x) {
            const char b = char(100 + 10 * row + x), g = char(50 + 10 * row + x), r = char(10 * row + x);
            pixels += {b, g, r};
        }
        pixels += std::string("\x77\x77\x77", 3);
    }
    for (uint32_t gap : {0u, 10u, 1000u}) {
        writeFile(path, craftBmp(3, 3, 24, pixels, gap));
        int width = 0, height = 0;
        unsigned char* rgb = readBmp(path.c_str(), width, height);
        ASSERT_NE(rgb, nullptr) << "gap " << gap;
        EXPECT_EQ(width, 3);
        EXPECT_EQ(height, 3);
        for (int row = 0; row < 3; ++row)
            for (int x = 0; x < 3; ++x) {
                const unsigned char* p = rgb + (row * 3 + x) * 3;
                EXPECT_EQ(p[0], 10 * row + x) << "gap " << gap << ", row " << row << ", pixel " << x;
                EXPECT_EQ(p[1], 50 + 10 * row + x);
                EXPECT_EQ(p[2], 100 + 10 * row + x);
            }
        std::free(rgb);
    }
}

struct RefusedCase { const char* name; std::string bytes; };
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class BmpRefused : public BmpTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(BmpRefused, GivesNullAndClosesTheFile)
{
    writeFile(path, GetParam().bytes);
    const int filesBefore = openFileCount();
    int width = 0, height = 0;
    unsigned char* rgb = readBmp(path.c_str(), width, height);
    EXPECT_EQ(rgb, nullptr);
    std::free(rgb);
    EXPECT_EQ(openFileCount(), filesBefore);
}

// A valid 2 x 2 file has 16 bytes of pixel data (two rows of 6 + 2 pad).
const std::string kPixels2x2(16, '\x40');

std::string withType(const char* type)
{
    std::string bytes = craftBmp(2, 2, 24, kPixels2x2);
    bytes[0] = type[0];
    bytes[1] = type[1];
    return bytes;
}

std::string withOffBits(uint32_t offBits)
{
    std::string bytes = craftBmp(2, 2, 24, kPixels2x2);
    put32(bytes, 10, offBits);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Files, BmpRefused, ::testing::Values(
    RefusedCase{"NotBM", withType("BA")},
    RefusedCase{"Swapped", withType("MB")},
    RefusedCase{"EightBit", craftBmp(2, 2, 8, std::string(1024, '\0') + std::string(8, '\1'))},
    RefusedCase{"ThirtyTwoBit", craftBmp(2, 2, 32, std::string(16, '\1'))},
    RefusedCase{"NegativeHeight", craftBmp(2, -2, 24, kPixels2x2)},
    RefusedCase{"ZeroHeight", craftBmp(2, 0, 24, kPixels2x2)},
    RefusedCase{"ZeroWidth", craftBmp(0, 2, 24, kPixels2x2)},
    RefusedCase{"NegativeWidth", craftBmp(-2, 2, 24, kPixels2x2)},
    RefusedCase{"PixelDataCutShort", craftBmp(2, 2, 24, kPixels2x2.substr(0, 15))},
    RefusedCase{"OffsetLeavesTooLittle", withOffBits(56)},
    RefusedCase{"OffsetPastTheEnd", withOffBits(1000)},
    RefusedCase{"OffsetHuge", withOffBits(0xfffffff0u)},
    RefusedCase{"InfoHeaderCutShort", craftBmp(2, 2, 24, "").substr(0, 53)},
    RefusedCase{"FileHeaderCutShort", std::string("BM\x3a\0\0\0\0\0", 8)},
    RefusedCase{"Empty", std::string()},
    RefusedCase{"Huge", craftBmp(100000, 100000, 24, kPixels2x2)},
    RefusedCase{"Largest", craftBmp(0x7fffffff, 0x7fffffff, 24, kPixels2x2)}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(BmpTest, MissingFileGivesNull)
{
    int width = 0, height = 0;
    EXPECT_EQ(readBmp(dir.path("absent.bmp").c_str(), width, height), nullptr);
    EXPECT_EQ(readBmp(dir.dir().c_str(), width, height), nullptr);
}

// A header announcing 100000 x 100000 pixels (30 GB) in a tiny file is
// refused before anything of that size is allocated.
TEST_F(BmpTest, HostileHeaderIsRefusedBeforeAllocating)
{
    writeFile(path, craftBmp(100000, 100000, 24, kPixels2x2));
    int width = -7, height = -7;
    AllocationProbe probe(1 << 20);
    unsigned char* rgb = readBmp(path.c_str(), width, height);
    probe.stop();
    EXPECT_EQ(rgb, nullptr);
    EXPECT_EQ(probe.atLeastThreshold(), 0) << "largest allocation " << probe.largest();
    EXPECT_EQ(width, -7);
    EXPECT_EQ(height, -7);
}

// The reader reads into the one buffer it returns, allocated at the padded
// size; the writer needs only one row buffer.
TEST_F(BmpTest, OneImageBufferForReadingOneRowForWriting)
{
    const int width = 4001, height = 40;     // stride 12004: larger than any stdio buffer
    const size_t stride = size_t(bmpRowStride(width));
    const std::vector<unsigned char> rgb = testImage(width, height, 7);

    AllocationProbe writing(stride);
    ASSERT_TRUE(writeBmp(path.c_str(), width, height, rgb.data()));
    writing.stop();
#ifndef MODELER_ASAN    // there the row buffer's operator new does not go through malloc
    EXPECT_EQ(writing.atLeastThreshold(), 1);
    EXPECT_EQ(writing.largest(), stride);
#endif

    int w = 0, h = 0;
    AllocationProbe reading(stride);
    unsigned char* read = readBmp(path.c_str(), w, h);
    reading.stop();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(reading.atLeastThreshold(), 1);
    EXPECT_EQ(reading.largest(), stride * height);
    EXPECT_EQ(std::memcmp(read, rgb.data(), rgb.size()), 0);
    std::free(read);
}

TEST_F(BmpTest, HeightZeroWritesTheHeadersOnly)
{
    const unsigned char unused[3] = {1, 2, 3};
    ASSERT_TRUE(writeBmp(path.c_str(), 5, 0, unused));
    const std::string file = readFile(path);
    ASSERT_EQ(file.size(), 54u);
    EXPECT_EQ(le32(file, 2), 54u);
    EXPECT_EQ(le32(file, 18), 5u);
    EXPECT_EQ(le32(file, 22), 0u);
    int width = 0, height = 0;
    EXPECT_EQ(readBmp(path.c_str(), width, height), nullptr);
}

TEST_F(BmpTest, UnwritablePathsReturnFalseAndLeaveNothing)
{
    const unsigned char rgb[12] = {};
    EXPECT_FALSE(writeBmp(dir.path("missing/image.bmp").c_str(), 2, 2, rgb));
    EXPECT_FALSE(fileExists(dir.path("missing")));
    const std::string folder = dir.path("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    EXPECT_FALSE(writeBmp(folder.c_str(), 2, 2, rgb));
    EXPECT_TRUE(listFolder(folder).empty());
    EXPECT_EQ(listFolder(dir.dir()), std::vector<std::string>{"folder"});
}

// A save that runs out of room returns false and leaves the earlier file byte
// for byte; with room, the same save replaces it.
TEST_F(BmpTest, FailedWriteKeepsTheExistingFile)
{
    const std::vector<unsigned char> earlierImage = testImage(8, 8, 1);
    ASSERT_TRUE(writeBmp(path.c_str(), 8, 8, earlierImage.data()));
    const std::string earlier = readFile(path);
    const std::vector<unsigned char> rgb = testImage(64, 64, 2);   // 12342 bytes in the file

    auto save = [&] { return writeBmp(path.c_str(), 64, 64, rgb.data()) ? 1 : 0; };
    EXPECT_EQ(runWithFileSizeLimit(1000, save), 0) << "writeBmp claimed success past the size limit";
    EXPECT_EQ(readFile(path), earlier);
    EXPECT_EQ(listFolder(dir.dir()), std::vector<std::string>{"image.bmp"});

    EXPECT_EQ(runWithFileSizeLimit(1 << 20, save), 1);
    EXPECT_EQ(readFile(path).size(), 54u + 192 * 64);
    EXPECT_EQ(listFolder(dir.dir()), std::vector<std::string>{"image.bmp"});
}
