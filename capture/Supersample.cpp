// The box filter of supersampled pictures, rounded to the nearest level.
#include "capture/Supersample.h"

#include <algorithm>
#include <cstddef>

// Adds up each factor x factor block by channel in one row of integer totals and divides at the
// end, keeping the rows in their input order, so a bottom-up capture stays bottom-up.
std::vector<unsigned char> averageBlocks(const std::vector<unsigned char>& pixels, int width, int height,
                                         int channels, int factor)
{
    const std::size_t samples = std::size_t(factor) * std::size_t(factor);
    const std::size_t bigRow = std::size_t(width) * std::size_t(factor) * std::size_t(channels);
    std::vector<unsigned char> out(std::size_t(width) * std::size_t(height) * std::size_t(channels));
    std::vector<unsigned> sums(std::size_t(width) * std::size_t(channels));
    for (int y = 0; y < height; ++y) {
        // One row of totals serves every output row, so it must start again from zero.
        std::fill(sums.begin(), sums.end(), 0u);
        for (int sy = 0; sy < factor; ++sy) {   // the block's rows, summed column by column
            const unsigned char* row = pixels.data() + (std::size_t(y) * std::size_t(factor) + std::size_t(sy)) * bigRow;
            for (std::size_t x = 0; x < std::size_t(width); ++x)
                for (std::size_t sx = 0; sx < std::size_t(factor); ++sx)
                    for (std::size_t c = 0; c < std::size_t(channels); ++c)
                        sums[x * std::size_t(channels) + c] += row[(x * std::size_t(factor) + sx) * std::size_t(channels) + c];
        }
        unsigned char* target = out.data() + std::size_t(y) * std::size_t(width) * std::size_t(channels);
        // Adding half the divisor rounds to nearest: at factor 2, samples 10, 10, 11 and 11 sum to
        // 42, and (42 + 2) / 4 gives 11, where 42 / 4 would give 10.
        for (std::size_t i = 0; i < sums.size(); ++i)
            target[i] = static_cast<unsigned char>((sums[i] + samples / 2) / samples);
    }
    return out;
}
