// Generates the ground texture Textures/grass.bmp: procedural grass made of
// layered value noise and thousands of short blades, 256 x 256, 24-bit.
//   make_grass [--] [output.bmp]      (default Textures/grass.bmp)
#include "io/Bmp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const int kSize = 256;

// Deterministic hash noise, so the committed image can be regenerated exactly.
uint32_t hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

double lattice(int x, int y, int period, uint32_t seed)
{
    return (hash(uint32_t((x % period + period) % period), uint32_t((y % period + period) % period), seed) & 0xffff) / 65535.0;
}

// Tileable smooth value noise with the given cell size.
double valueNoise(double x, double y, int cell, uint32_t seed)
{
    const int period = kSize / cell;
    const double fx = x / cell, fy = y / cell;
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    double tx = fx - ix, ty = fy - iy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = lattice(ix, iy, period, seed), b = lattice(ix + 1, iy, period, seed);
    const double c = lattice(ix, iy + 1, period, seed), d = lattice(ix + 1, iy + 1, period, seed);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

void printUsage(std::FILE* to)
{
    std::fputs("usage: make_grass [--] [OUTPUT.bmp]\n"
               "Writes the 256x256 24-bit ground texture to OUTPUT.bmp (default Textures/grass.bmp).\n",
               to);
}

}  // namespace

int main(int argc, char** argv)
{
    // Anything that looks like an option is one: a mistyped option must not
    // become the name of a 196 KB file. "--" lets a name start with '-'.
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--") == 0)
        first = 2;
    else if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage(stdout);
        return 0;
    } else if (argc > 1 && argv[1][0] == '-') {
        std::fprintf(stderr, "make_grass: unknown option '%s'\n", argv[1]);
        printUsage(stderr);
        return 2;
    }
    if (argc > first + 1) {
        std::fprintf(stderr, "make_grass: one output file at most\n");
        printUsage(stderr);
        return 2;
    }
    const char* path = argc > first ? argv[first] : "Textures/grass.bmp";
    std::vector<double> shade(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            shade[y * kSize + x] = 0.5 * valueNoise(x, y, 64, 1) + 0.3 * valueNoise(x, y, 16, 2)
                                   + 0.2 * valueNoise(x, y, 4, 3);

    // Blades: short slanted strokes, lighter at the tip, wrapping at the edges.
    std::vector<double> blade(kSize * kSize, 0.0);
    for (uint32_t i = 0; i < 9000; ++i) {
        const double x0 = hash(i, 1, 7) % kSize, y0 = hash(i, 2, 7) % kSize;
        const double length = 3 + hash(i, 3, 7) % 7;
        const double slant = ((hash(i, 4, 7) % 200) / 100.0 - 1.0) * 0.6;
        const double strength = 0.4 + (hash(i, 5, 7) % 60) / 100.0;
        for (int s = 0; s < int(length); ++s) {
            const int bx = (int(x0 + slant * s) % kSize + kSize) % kSize;
            const int by = (int(y0 + s) % kSize + kSize) % kSize;
            blade[by * kSize + bx] = std::max(blade[by * kSize + bx], strength * (s + 1) / length);
        }
    }

    std::vector<unsigned char> rgb(kSize * kSize * 3);
    for (int p = 0; p < kSize * kSize; ++p) {
        const double base = 0.55 + 0.45 * shade[p];
        const double b = blade[p];
        const double r = (40 + 50 * b) * base, g = (110 + 120 * b) * base, bl = (25 + 30 * b) * base;
        rgb[p * 3 + 0] = (unsigned char)std::min(255.0, r);
        rgb[p * 3 + 1] = (unsigned char)std::min(255.0, g);
        rgb[p * 3 + 2] = (unsigned char)std::min(255.0, bl);
    }
    if (!writeBmp(path, kSize, kSize, rgb.data())) {
        std::fprintf(stderr, "make_grass: cannot write %s\n", path);
        return 1;
    }
    return 0;
}
