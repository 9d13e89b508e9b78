// A large picture is drawn in bands on a surface one band high: the bands
// put together are the picture drawn whole, but for the odd edge pixel that
// rasterises the other way (the viewport moves by whole rows), with no seam.
#include "capture/DataLookup.h"
#include "capture/HeadlessScene.h"
#include "io/Bmp.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

TEST(PictureBands, PutTogetherAreThePictureDrawnWhole)
{
    const int width = 340, height = 296, bandRows = 37;   // 8 bands, the last one short
    TempDir out;
    const ProgramRun whole = runProgram(MODELER_RENDER_PATH, {"-q", "-o", out.path("whole.bmp")});
    ASSERT_EQ(whole.status, 0) << whole.errorText;
    int w = 0, h = 0;
    unsigned char* reference = readBmp(out.path("whole.bmp").c_str(), w, h);   // bottom row first
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(w, width);

    std::string error;
    ASSERT_TRUE(chooseGroundTexture("", false, true, &error)) << error;
    HeadlessScene scene;
    scene.init(width, height);
    scene.setBandRows(bandRows);
    ASSERT_TRUE(scene.createContext(&error)) << error;
    scene.primeContext();
    std::vector<unsigned char> banded;   // top row first
    int bands = 0;
    ASSERT_TRUE(scene.drawInBands([&](const unsigned char* rgb, const unsigned char* alpha, int rows) {
        EXPECT_EQ(alpha, nullptr);
        EXPECT_EQ(rows, std::min(bandRows, height - bands * bandRows));
        banded.insert(banded.end(), rgb, rgb + std::size_t(width) * std::size_t(rows) * 3);
        ++bands;
        return true;
    }));
    EXPECT_EQ(bands, 8);
    ASSERT_EQ(banded.size(), std::size_t(width) * height * 3);

    // Pixels that differ, by row; a seam would show as a row of them.
    long differing = 0;
    int maxDifference = 0;
    for (int y = 0; y < height; ++y) {
        int inRow = 0;
        for (int x = 0; x < width; ++x) {
            const unsigned char* a = banded.data() + (std::size_t(y) * width + std::size_t(x)) * 3;
            const unsigned char* b = reference + (std::size_t(height - 1 - y) * width + std::size_t(x)) * 3;
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(a[c]) - int(b[c])));
            maxDifference = std::max(maxDifference, worst);
            inRow += worst > 8 ? 1 : 0;   // more than the texture's sampling moving by a hair
        }
        EXPECT_LE(inRow, width / 20) << "row " << y;
        differing += inRow;
    }
    EXPECT_LE(differing, long(width) * height / 200) << "largest difference " << maxDifference;   // 0.5% at most
    std::free(reference);
}
