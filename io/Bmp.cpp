// 24-bit BMP reader and writer. Headers are little-endian on disk and are
// (de)serialised field by field, never as in-memory structs.
#include "io/Bmp.h"

#include "io/AtomicFile.h"
#include "io/InputFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// The fresh pages of a large buffer are faulted in one 4 KB page at a time,
// which costs more than reading the file into them. Huge pages cut that to a
// handful of faults. Only advice: if the kernel declines, nothing changes.
void adviseHugePages(void* buffer, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    if (bytes < (size_t(4) << 20))
        return;
    const uintptr_t start = (uintptr_t(buffer) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(buffer) + bytes) & ~(page - 1);
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)buffer;
    (void)bytes;
#endif
}

const int kFileHeaderSize = 14;  // BITMAPFILEHEADER
const int kInfoHeaderSize = 40;  // BITMAPINFOHEADER

// Copies `bytes` bytes of RGB pixels into `bgr` with red and blue swapped.
// Where the processor has SSSE3, five pixels at a time by one byte shuffle
// of 16 bytes (the 16th byte is written again by the next step or the tail);
// swapping byte by byte took about a quarter of writeBmp's time.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) size_t swapRedBlueFiveAtATime(const unsigned char* rgb, unsigned char* bgr,
                                                                 size_t bytes)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    size_t j = 0;
    for (; j + 16 <= bytes; j += 15) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr + j), _mm_shuffle_epi8(pixels, order));
    }
    return j;
}
#endif

void swapRedBlue(const unsigned char* rgb, unsigned char* bgr, size_t bytes)
{
    size_t j = 0;
#if defined(__x86_64__) || defined(__i386__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        j = swapRedBlueFiveAtATime(rgb, bgr, bytes);
#endif
    for (; j < bytes; j += 3) {
        bgr[j] = rgb[j + 2];
        bgr[j + 1] = rgb[j + 1];
        bgr[j + 2] = rgb[j];
    }
}

uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

void put32(unsigned char* p, uint32_t v)
{
    p[0] = v & 0xff;
    p[1] = (v >> 8) & 0xff;
    p[2] = (v >> 16) & 0xff;
    p[3] = (v >> 24) & 0xff;
}

void put16(unsigned char* p, uint16_t v)
{
    p[0] = v & 0xff;
    p[1] = (v >> 8) & 0xff;
}

// Closes the file on every return path of readBmp.
struct FileCloser {
    std::FILE* file;
    ~FileCloser() { if (file) std::fclose(file); }
};

}  // namespace

unsigned char* readBmp(const char* path, int& width, int& height)
{
    std::FILE* file = openInputFile(path, nullptr, nullptr);
    if (file == nullptr)
        return nullptr;
    FileCloser closer{file};
    return readBmpFrom(file, width, height);
}

unsigned char* readBmpFrom(std::FILE* file, int& width, int& height)
{
    // The file header's five fields (2, 4, 2, 2, 4 bytes), then the info header.
    unsigned char type[2], size[4], reserved1[2], reserved2[2], offBits[4];
    unsigned char info[kInfoHeaderSize];
    if (std::fread(type, 2, 1, file) != 1 || std::fread(size, 4, 1, file) != 1
        || std::fread(reserved1, 2, 1, file) != 1 || std::fread(reserved2, 2, 1, file) != 1
        || std::fread(offBits, 4, 1, file) != 1 || std::fread(info, kInfoHeaderSize, 1, file) != 1)
        return nullptr;

    // Only uncompressed pixels (BI_RGB) after the two headers: RLE or bit
    // fields read as raw pixels would be noise.
    const uint32_t infoSize = le32(info);
    if (le16(type) != 0x4D42 || le16(info + 14) != 24 || le32(info + 16) != 0 || infoSize < uint32_t(kInfoHeaderSize)
        || uint64_t(le32(offBits)) < uint64_t(kFileHeaderSize) + infoSize)
        return nullptr;
    int32_t w = int32_t(le32(info + 4));
    int32_t h = int32_t(le32(info + 8));
    if (w <= 0 || h <= 0)
        return nullptr;

    // Refuse, before allocating, any pixel data larger than the file holds:
    // a hostile header cannot make us allocate more than the file's size.
    if (std::fseek(file, 0, SEEK_END) != 0)
        return nullptr;
    long fileSize = std::ftell(file);
    uint32_t pixelStart = le32(offBits);
    if (fileSize < 0 || uint64_t(pixelStart) > uint64_t(fileSize))
        return nullptr;
    uint64_t stride = uint64_t(bmpRowStride(w));
    uint64_t imageBytes = stride * uint64_t(h);  // < 2^64: both factors < 2^33
    if (imageBytes > uint64_t(fileSize) - pixelStart)
        return nullptr;
    if (std::fseek(file, long(pixelStart), SEEK_SET) != 0)
        return nullptr;

    width = w;
    height = h;

    unsigned char* pixels = static_cast<unsigned char*>(std::malloc(size_t(imageBytes)));
    if (pixels == nullptr)
        return nullptr;
    adviseHugePages(pixels, size_t(imageBytes));
    if (std::fread(pixels, 1, size_t(imageBytes), file) != size_t(imageBytes)) {
        std::free(pixels);
        return nullptr;
    }

    // In place, row by row in file order: row i moves back by i x pad bytes.
    // All three bytes of a pixel are read before any is written, because the
    // destination can overlap the pixel's own source bytes. Not writeBmp's
    // 16-byte shuffle: in place, each store overlaps the next step's load,
    // which then waits for it (49 ms against 33 ms for a 4096 x 4096 image).
    const size_t rowBytes = size_t(w) * 3;
    for (size_t i = 0; i < size_t(h); ++i) {
        const unsigned char* src = pixels + i * stride;
        unsigned char* dst = pixels + i * rowBytes;
        for (size_t j = 0; j < rowBytes; j += 3) {
            unsigned char b = src[j], g = src[j + 1], r = src[j + 2];
            dst[j] = r;
            dst[j + 1] = g;
            dst[j + 2] = b;
        }
    }
    return pixels;
}

bool writeBmp(const char* path, int width, int height, const unsigned char* rgb, std::string* error)
{
    if (width < 0 || height < 0) {
        if (error != nullptr)
            *error = "a negative size";
        return false;
    }
    const size_t stride = size_t(bmpRowStride(width));
    const uint64_t imageBytes = uint64_t(stride) * uint64_t(height);
    if (54 + imageBytes > 0xffffffffu) {
        if (error != nullptr)
            *error = "too large for a BMP file";
        return false;  // bfSize could not hold the length
    }

    unsigned char header[kFileHeaderSize + kInfoHeaderSize] = {};
    put16(header + 0, 0x4D42);                       // bfType "BM"
    put32(header + 2, uint32_t(54 + imageBytes));    // bfSize
    put32(header + 10, 54);                          // bfOffBits
    unsigned char* info = header + kFileHeaderSize;
    put32(info + 0, kInfoHeaderSize);                // biSize
    put32(info + 4, uint32_t(width));
    put32(info + 8, uint32_t(height));
    put16(info + 12, 1);                             // biPlanes
    put16(info + 14, 24);                            // biBitCount
    put32(info + 24, 2834);                          // biXPelsPerMeter (72 dpi)
    put32(info + 28, 2834);                          // biYPelsPerMeter

    AtomicFile out;
    if (!out.open(path)) {
        if (error != nullptr)
            *error = out.error();
        return false;
    }
    // The file header as its five fields, then the info header as one block.
    bool ok = out.write(header, 2) && out.write(header + 2, 4) && out.write(header + 6, 2)
              && out.write(header + 8, 2) && out.write(header + 10, 4)
              && out.write(info, kInfoHeaderSize);

    // One row buffer for all rows: RGB becomes BGR, pad bytes are zero.
    std::vector<unsigned char> row(stride, 0);
    const size_t rowBytes = size_t(width) * 3;
    for (int i = 0; ok && i < height; ++i) {
        swapRedBlue(rgb + size_t(i) * rowBytes, row.data(), rowBytes);
        ok = out.write(row.data(), stride);
    }
    if (ok && out.commit())
        return true;
    if (error != nullptr)
        *error = out.error();
    out.abandon();
    return false;
}
