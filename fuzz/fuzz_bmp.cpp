// Fuzz target for readBmp: any byte string as a .bmp file. A successful read
// must describe an image that fits the file, every pixel must be readable,
// and writing the image and reading it back must give the same pixels.
#include "io/Bmp.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The input is written into one in-memory file, reopened by path for each
// run, so the reader sees a real file without touching the disk.
struct Files {
    int fd = -1;
    std::string inputPath;
    std::string roundTripPath;   // in a private folder under /tmp
};

Files& files()
{
    static Files* f = [] {
        Files* made = new Files;
        made->fd = memfd_create("fuzz-bmp", 0);
        if (made->fd < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        made->inputPath = "/proc/self/fd/" + std::to_string(made->fd);
        char folder[] = "/tmp/fuzz-bmp-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        made->roundTripPath = std::string(folder) + "/out.bmp";
        return made;
    }();
    return *f;
}

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_bmp: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Files& f = files();
    if (ftruncate(f.fd, 0) != 0 || pwrite(f.fd, data, size, 0) != ssize_t(size))
        std::abort();

    int width = -1, height = -1;
    unsigned char* pixels = readBmp(f.inputPath.c_str(), width, height);
    if (pixels == nullptr)
        return 0;

    check(width > 0 && height > 0, "a read image has a non-positive size");
    const uint64_t imageBytes = uint64_t(width) * uint64_t(height) * 3;
    // Pixel data may start anywhere, even inside the headers, but it must
    // lie within the file.
    check(imageBytes <= size, "a read image is larger than its file");

    // Touch every pixel so the sanitizer sees any byte the buffer lacks.
    unsigned sum = 0;
    for (uint64_t i = 0; i < imageBytes; ++i)
        sum += pixels[i];
    check(sum <= imageBytes * 255, "impossible pixel sum");

    if (imageBytes <= 64 * 1024) {
        check(writeBmp(f.roundTripPath.c_str(), width, height, pixels), "writeBmp failed");
        int w2 = -1, h2 = -1;
        unsigned char* again = readBmp(f.roundTripPath.c_str(), w2, h2);
        check(again != nullptr, "a written image cannot be read back");
        check(w2 == width && h2 == height, "the size changed in a round trip");
        check(std::memcmp(again, pixels, size_t(imageBytes)) == 0, "pixels changed in a round trip");
        std::free(again);
    }
    std::free(pixels);
    return 0;
}
