// Smooth pictures: --samples N draws GL pictures N times larger each way
// and averages. Their edges are checked against a finer reference drawn the
// same way (8 x 8 samples, untextured: a texture's own detail is not an
// edge), and a transparent picture's alpha is the coverage of its edges.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <png.h>

namespace {

const char* const kSize = "170x148";
const int kWidth = 170, kHeight = 148;

// The picture's pixels, `channels` bytes each (3: RGB, 4: RGBA), top row first.
std::vector<unsigned char> readPicture(const std::string& path, int channels)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned char> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return pixels;
    }
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    pixels.resize(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(int(image.width), kWidth);
    EXPECT_EQ(int(image.height), kHeight);
    return pixels;
}

std::vector<unsigned char> drawn(const TempDir& out, int samples, std::vector<std::string> more = {})
{
    const std::string path = out.path("s" + std::to_string(samples) + ".png");
    std::vector<std::string> args = {"--pos", std::string(MODELER_SOURCE_DIR) + "/docs/three-quarter.pos",
                                     "--size", kSize, "--samples", std::to_string(samples), "-o", path};
    args.insert(args.end(), more.begin(), more.end());
    const ProgramRun run = runProgram(MODELER_RENDER_PATH, args);
    EXPECT_EQ(run.status, 0) << run.errorText;
    return readPicture(path, 3);
}

// The largest difference between neighbours in the 3 x 3 block around (x, y), any channel.
int contrastAround(const std::vector<unsigned char>& rgb, int x, int y)
{
    int contrast = 0;
    for (int c = 0; c < 3; ++c) {
        int low = 255, high = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int v = rgb[(std::size_t(y + dy) * kWidth + std::size_t(x + dx)) * 3 + std::size_t(c)];
                low = std::min(low, v);
                high = std::max(high, v);
            }
        contrast = std::max(contrast, high - low);
    }
    return contrast;
}

int differenceAt(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int x, int y)
{
    int worst = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t i = (std::size_t(y) * kWidth + std::size_t(x)) * 3 + c;
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
}

}  // namespace

TEST(RenderSamples, EdgesAreCloseToAFinerReference)
{
    TempDir out;
    const std::vector<unsigned char> one = drawn(out, 1, {"--no-texture"});
    const std::vector<unsigned char> four = drawn(out, 4, {"--no-texture"});
    const std::vector<unsigned char> reference = drawn(out, 8, {"--no-texture"});
    ASSERT_FALSE(one.empty() || four.empty() || reference.empty());

    // Edge pixels: where the reference changes within a pixel's neighbourhood.
    long edges = 0, within = 0;
    double errorSum = 0, errorOfOneSum = 0;
    for (int y = 1; y < kHeight - 1; ++y)
        for (int x = 1; x < kWidth - 1; ++x) {
            const int contrast = contrastAround(reference, x, y);
            if (contrast < 24)
                continue;
            ++edges;
            const int error = differenceAt(four, reference, x, y);
            errorSum += error;
            errorOfOneSum += differenceAt(one, reference, x, y);
            within += error <= 8 + contrast / 8.0 ? 1 : 0;
        }
    ASSERT_GT(edges, 500);   // the creature's and the slab's outlines
    EXPECT_LE(errorSum / double(edges), 6.0);
    EXPECT_GE(double(within) / double(edges), 0.99);
    // One sample a pixel is far from the reference on the same edges.
    EXPECT_GT(errorOfOneSum / double(edges), 2 * errorSum / double(edges));
}

TEST(RenderSamples, TransparentAlphaIsTheEdgesCoverage)
{
    TempDir out;
    const std::string path = out.path("t.png");
    const ProgramRun run = runProgram(MODELER_RENDER_PATH, {"--pos", std::string(MODELER_SOURCE_DIR) + "/docs/three-quarter.pos",
                                                            "--size", kSize, "--samples", "4", "--transparent", "-o", path});
    ASSERT_EQ(run.status, 0) << run.errorText;
    const std::vector<unsigned char> rgba = readPicture(path, 4);
    ASSERT_FALSE(rgba.empty());
    long partial = 0;
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        partial += rgba[i] > 0 && rgba[i] < 255 ? 1 : 0;
    EXPECT_GT(partial, 300);   // along every outline against the background
    for (int x = 0; x < kWidth; ++x)   // the top row is background: nothing drawn there
        EXPECT_EQ(rgba[std::size_t(x) * 4 + 3], 0) << "x " << x;
}
