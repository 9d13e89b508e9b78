// readBmp and writeBmp on a 4096 x 4096 image, next to stb's BMP reader and
// writer on the same files and to plain copies of the same bytes (the floor).
// BM_WriteBmpVsStb compares like with like: writeBmp's save is synced to the
// disk (file and folder), so stbi_write_bmp is followed by the same syncs;
// run with bench/no_sync.c preloaded, both sides write without any.
#include "io/Bmp.h"

#include <benchmark/benchmark.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kWidth = 4096;
const int kHeight = 4096;
const size_t kImageBytes = size_t(kWidth) * kHeight * 3;
const size_t kFileBytes = 54 + size_t(bmpRowStride(kWidth)) * kHeight;

// The image, a folder under $TMPDIR (or /tmp) and a BMP of the image, made
// once for every benchmark.
struct Fixture {
    std::vector<unsigned char> rgb;
    std::string dir;
    std::string input;     // written by writeBmp, read by both readers

    Fixture() : rgb(kImageBytes)
    {
        unsigned state = 12345;
        for (unsigned char& byte : rgb) {
            state = state * 1103515245u + 12345u;
            byte = (state >> 16) & 0xff;
        }
        const char* tmp = std::getenv("TMPDIR");   // e.g. /dev/shm to leave the disk out
        const std::string base = tmp && *tmp ? tmp : "/tmp";
        std::string pattern = base + "/bmp-bench-XXXXXX";
        const char* made = mkdtemp(&pattern[0]);
        dir = made ? made : base;
        input = dir + "/input.bmp";
        if (!writeBmp(input.c_str(), kWidth, kHeight, rgb.data()))
            std::fprintf(stderr, "cannot write %s\n", input.c_str());
    }
    ~Fixture()
    {
        for (const char* name : {"/input.bmp", "/ours.bmp", "/stb.bmp", "/raw.bin"})
            unlink((dir + name).c_str());
        rmdir(dir.c_str());
    }
    std::string path(const char* name) const { return dir + "/" + name; }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ReadBmp(benchmark::State& state)
{
    const std::string& path = fixture().input;
    for (auto _ : state) {
        int w = 0, h = 0;
        unsigned char* rgb = readBmp(path.c_str(), w, h);
        if (rgb == nullptr) {
            state.SkipWithError("readBmp failed");
            break;
        }
        benchmark::DoNotOptimize(rgb);
        std::free(rgb);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

void BM_StbLoad(benchmark::State& state)
{
    const std::string& path = fixture().input;
    for (auto _ : state) {
        int w = 0, h = 0, channels = 0;
        unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &channels, 3);
        if (rgb == nullptr) {
            state.SkipWithError("stbi_load failed");
            break;
        }
        benchmark::DoNotOptimize(rgb);
        stbi_image_free(rgb);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

// Floor for reading: the file's bytes copied into a fresh buffer, as a reader
// must return one.
void BM_MemcpyFresh(benchmark::State& state)
{
    std::vector<unsigned char> source(kFileBytes, 1);
    for (auto _ : state) {
        unsigned char* copy = static_cast<unsigned char*>(std::malloc(kFileBytes));
        std::memcpy(copy, source.data(), kFileBytes);
        benchmark::DoNotOptimize(copy);
        std::free(copy);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

// Floor for writing: the same bytes copied into a buffer that already exists.
void BM_MemcpyReused(benchmark::State& state)
{
    std::vector<unsigned char> source(kFileBytes, 1), target(kFileBytes, 0);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kFileBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

// The file's bytes read into a fresh buffer with one fread, no conversion.
void BM_FreadWholeFile(benchmark::State& state)
{
    const std::string& path = fixture().input;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        unsigned char* bytes = static_cast<unsigned char*>(std::malloc(kFileBytes));
        const size_t got = file ? std::fread(bytes, 1, kFileBytes, file) : 0;
        if (file)
            std::fclose(file);
        benchmark::DoNotOptimize(bytes);
        std::free(bytes);
        if (got != kFileBytes) {
            state.SkipWithError("fread failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

void BM_WriteBmp(benchmark::State& state)
{
    const Fixture& f = fixture();
    const std::string path = f.path("ours.bmp");
    for (auto _ : state) {
        if (!writeBmp(path.c_str(), kWidth, kHeight, f.rgb.data())) {
            state.SkipWithError("writeBmp failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

void BM_StbWriteBmp(benchmark::State& state)
{
    const Fixture& f = fixture();
    const std::string path = f.path("stb.bmp");
    for (auto _ : state) {
        if (!stbi_write_bmp(path.c_str(), kWidth, kHeight, 3, f.rgb.data())) {
            state.SkipWithError("stbi_write_bmp failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

// The same number of bytes written with one fwrite, no conversion.
void BM_FwriteWholeFile(benchmark::State& state)
{
    const Fixture& f = fixture();
    const std::string path = f.path("raw.bin");
    std::vector<unsigned char> bytes(kFileBytes, 1);
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        const size_t put = file ? std::fwrite(bytes.data(), 1, kFileBytes, file) : 0;
        if (file == nullptr || std::fclose(file) != 0 || put != kFileBytes) {
            state.SkipWithError("fwrite failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

// Syncs a written file and its folder to the disk, as writeBmp's save does
// for its own file before and after the rename.
bool syncFileAndFolder(const std::string& file, const std::string& folder)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && folderFd >= 0 && fsync(folderFd) == 0;
    if (folderFd >= 0)
        close(folderFd);
    return ok;
}

struct Spent {
    double wallMs = 0, cpuMs = 0;
};

double processCpuMs()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Times `write` (which returns false on failure) into `spent`.
bool timed(Spent& spent, const std::function<bool()>& write)
{
    const double cpu = processCpuMs();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = write();
    spent.wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    spent.cpuMs += processCpuMs() - cpu;
    return ok;
}

// writeBmp against stbi_write_bmp followed by the syncs writeBmp makes, the
// two taking turns to go first; the iteration time is ours. Counters: each
// side's mean wall and CPU time, and stb's time over ours.
void BM_WriteBmpVsStb(benchmark::State& state)
{
    const Fixture& f = fixture();
    const std::string ours = f.path("ours.bmp"), stb = f.path("stb.bmp");
    auto writeOurs = [&] { return writeBmp(ours.c_str(), kWidth, kHeight, f.rgb.data()); };
    auto writeStb = [&] {
        return stbi_write_bmp(stb.c_str(), kWidth, kHeight, 3, f.rgb.data()) != 0 && syncFileAndFolder(stb, f.dir);
    };
    Spent oursSpent, stbSpent;
    bool oursFirst = true;
    for (auto _ : state) {
        const double before = oursSpent.wallMs;
        const bool ok = oursFirst ? timed(oursSpent, writeOurs) && timed(stbSpent, writeStb)
                                  : timed(stbSpent, writeStb) && timed(oursSpent, writeOurs);
        if (!ok) {
            state.SkipWithError("a write or a sync failed");
            return;
        }
        state.SetIterationTime((oursSpent.wallMs - before) / 1e3);
        oursFirst = !oursFirst;
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = oursSpent.wallMs / n;
    state.counters["stb_ms"] = stbSpent.wallMs / n;
    state.counters["ours_cpu_ms"] = oursSpent.cpuMs / n;
    state.counters["stb_cpu_ms"] = stbSpent.cpuMs / n;
    state.counters["ratio"] = stbSpent.wallMs / oursSpent.wallMs;
    state.counters["cpu_ratio"] = stbSpent.cpuMs / oursSpent.cpuMs;
}

}  // namespace

BENCHMARK(BM_MemcpyFresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FreadWholeFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBmp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StbLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyReused)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FwriteWholeFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteBmp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StbWriteBmp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteBmpVsStb)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
