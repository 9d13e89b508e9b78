// Tiles of 16 x 16 pixels are claimed from one atomic counter by every
// thread, the calling one included; each pixel is written by exactly one
// thread and nothing else is shared, so tracing takes no lock. Only handing
// finished rows on (for writing while the rest is traced) takes one.
#include "raytrace/Renderer.h"

#include "cli/TestHold.h"
#include "raytrace/CpuBudget.h"
#include "raytrace/Shading.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace {

const int kTile = kBandRows;

// Adaptive sampling's first look at pixel (x, y): its 2 x 2 stratum
// centres, summed into `sum`; true when no channel differs by more than
// 1/64 between them, so that they stand for the pixel.
bool roughlyEven(const Scene& scene, const Bvh& bvh, const PinholeCamera& camera, const RenderSettings& settings,
                 int x, int y, Vec3& sum)
{
    Vec3 lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
    sum = Vec3();
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const Vec3 c = traceRay(scene, bvh, camera.rayThrough(x + 0.25 + 0.5 * i, y + 0.25 + 0.5 * j), settings.trace);
            lo = minVec(lo, c);
            hi = maxVec(hi, c);
            sum = sum + c;
        }
    const Vec3 spread = hi - lo;
    return std::max(spread.x, std::max(spread.y, spread.z)) <= 1.0 / 64;
}

void renderTile(const Scene& scene, const Bvh& bvh, const PinholeCamera& camera,
                const RenderSettings& settings, int tile, std::uint8_t* image)
{
    const int tilesAcross = (settings.width + kTile - 1) / kTile;
    const int x0 = (tile % tilesAcross) * kTile, y0 = (tile / tilesAcross) * kTile;
    const int x1 = std::min(settings.width, x0 + kTile), y1 = std::min(settings.height, y0 + kTile);
    const int n = settings.samples;
    const double step = 1.0 / n, weight = 1.0 / (double(n) * n);
    // The tile is traced into a buffer of its own and copied into the
    // picture a row at a time: the picture's rows of neighbouring tiles,
    // traced by other threads, share cache lines at the tiles' edges, and
    // writing them pixel by pixel would pass those lines back and forth.
    std::uint8_t tilePixels[kTile * kTile * 3];
    const std::size_t rowBytes = std::size_t(x1 - x0) * 3;
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* out = tilePixels + std::size_t(y - y0) * rowBytes;
        for (int x = x0; x < x1; ++x, out += 3) {
            Vec3 sum;
            double share = weight;
            if (settings.adaptive && n >= 2 && roughlyEven(scene, bvh, camera, settings, x, y, sum)) {
                share = 0.25;
            } else {
                sum = Vec3();
                for (int j = 0; j < n; ++j)          // stratum centres: the same for every run
                    for (int i = 0; i < n; ++i)
                        sum = sum + traceRay(scene, bvh, camera.rayThrough(x + (i + 0.5) * step, y + (j + 0.5) * step),
                                             settings.trace);
            }
            const double c[3] = {sum.x * share, sum.y * share, sum.z * share};
            for (int k = 0; k < 3; ++k)
                out[k] = std::uint8_t(std::lround(std::min(1.0, std::max(0.0, c[k])) * 255.0));
        }
    }
    for (int y = y0; y < y1; ++y)
        std::memcpy(image + (std::size_t(settings.height - 1 - y) * std::size_t(settings.width) + std::size_t(x0)) * 3,
                    tilePixels + std::size_t(y - y0) * rowBytes, rowBytes);
}

}  // namespace

int defaultThreadCount()
{
    return usableCpuCount();
}

namespace {

// Hands finished bands of tiles (one tile high) to the caller's RenderRows,
// in order from the top. Whichever thread finishes a band's last tile tries
// to pass on every band finished so far; if another thread is at it, that
// one looks again before leaving, and the calling thread passes on any band
// left once the threads are done.
class BandHandOff {
public:
    BandHandOff(const RenderSettings& settings, int tilesAcross, const RenderRows& rows)
        : height_(settings.height), tilesAcross_(tilesAcross), bands_((settings.height + kTile - 1) / kTile),
          done_(new std::atomic<int>[std::size_t(bands_)]), rows_(rows)
    {
        for (int b = 0; b < bands_; ++b)
            done_[b] = 0;
    }

    void tileDone(int tile)
    {
        if (!rows_)
            return;
        if (done_[tile / tilesAcross_].fetch_add(1) + 1 == tilesAcross_)
            passOn();
    }

    // Every band not yet passed on; call once the threads are done.
    void finish()
    {
        if (rows_)
            passOn();
    }

private:
    void passOn()
    {
        for (;;) {
            if (!lock_.try_lock())
                return;
            int band = next_;
            while (band < bands_ && done_[band].load() == tilesAcross_)
                ++band;
            if (band > next_) {
                rows_(next_ * kTile, std::min(height_, band * kTile) - next_ * kTile);
                next_ = band;
            }
            lock_.unlock();
            if (band >= bands_ || done_[band].load() != tilesAcross_)
                return;
        }
    }

    const int height_, tilesAcross_, bands_;
    std::unique_ptr<std::atomic<int>[]> done_;   // tiles finished per band
    const RenderRows& rows_;
    std::mutex lock_;
    int next_ = 0;                               // the first band not yet passed on (under lock_)
};

}  // namespace

std::vector<std::uint8_t> renderImage(const Scene& scene, const Bvh& bvh, const PinholeCamera& camera,
                                      const RenderSettings& settings, const RenderProgress& progress)
{
    std::vector<std::uint8_t> image(std::size_t(settings.width) * std::size_t(settings.height) * 3);
    renderInto(scene, bvh, camera, settings, image.data(), progress, nullptr);
    return image;
}

void renderInto(const Scene& scene, const Bvh& bvh, const PinholeCamera& camera, const RenderSettings& settings,
                std::uint8_t* image, const RenderProgress& progress, const RenderRows& rows)
{
    const int tilesAcross = (settings.width + kTile - 1) / kTile;
    const int bands = (settings.height + kTile - 1) / kTile;
    std::vector<int> mine;   // the tiles of this shard's bands, in order
    for (int band = settings.bandShard; band < bands; band += std::max(1, settings.bandShards))
        for (int across = 0; across < tilesAcross; ++across)
            mine.push_back(band * tilesAcross + across);
    const int tiles = int(mine.size());
    const RenderRows noRows;   // a shard's rows are written out afterwards, not streamed
    BandHandOff handOff(settings, tilesAcross, settings.bandShards > 1 ? noRows : rows);
    std::atomic<int> next(0), done(0);
    auto work = [&](bool reports) {
        if (!reports)   // named, so that the threads a run starts can be counted (/proc/PID/task/*/comm)
            pthread_setname_np(pthread_self(), "raytrace");
        for (int k; (k = next.fetch_add(1)) < tiles;) {
            holdAt("tiles", settings.cancel);
            if (settings.cancel != nullptr && settings.cancel->load(std::memory_order_relaxed))
                break;   // the tiles left are abandoned
            const int tile = mine[std::size_t(k)];
            renderTile(scene, bvh, camera, settings, tile, image);
            handOff.tileDone(tile);
            const int finished = done.fetch_add(1) + 1;
            if (reports && progress)
                progress(finished, tiles);
        }
    };
    const int threads = std::max(1, std::min(settings.threads > 0 ? settings.threads : defaultThreadCount(), std::max(1, tiles)));
    std::vector<std::thread> workers;
    try {
        for (int i = 1; i < threads; ++i)
            workers.emplace_back(work, false);
    } catch (const std::system_error&) {
        // No more threads to be had: those running and this one finish the
        // tiles, which come out the same whoever traces them.
    }
    work(true);
    for (std::thread& worker : workers)
        worker.join();
    handOff.finish();
    if (progress)
        progress(done.load(), tiles);   // all of them, unless the trace was stopped
}
