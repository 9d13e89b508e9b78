// The transparent picture's mask is "touched by the draw", not "black": the
// view is drawn over a clear colour it never draws itself (the view's clear
// keeps whatever clear colour is set), so a pixel still showing it is one
// nothing was drawn on. The mask must be 0 exactly there, in every mode,
// with the ground filling the picture or the creature against the sky.
#include "app/ModelerApplication.h"
#include "draw/DrawSettings.h"
#include "capture/DataLookup.h"
#include "capture/HeadlessScene.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <ostream>

namespace {

struct MaskCase {
    const char* name;
    RenderMode mode;
    float elevation;   // radians: low shows the background, high mostly ground
};

void PrintTo(const MaskCase& c, std::ostream* out)
{
    *out << c.name;
}

class DrawnMask : public ::testing::TestWithParam<MaskCase> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    ModesAndViews, DrawnMask,
    ::testing::Values(MaskCase{"Normal", NORMAL, 0}, MaskCase{"NormalFromAbove", NORMAL, 1.0f},
                      MaskCase{"Flat", FLAT_SHADED, 0.2f}, MaskCase{"Wireframe", WIREFRAME, 0},
                      MaskCase{"WireframeFromAbove", WIREFRAME, 1.0f}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

TEST_P(DrawnMask, IsZeroExactlyWhereTheClearColourShows)
{
    const MaskCase& c = GetParam();
    std::string error;
    ASSERT_TRUE(chooseGroundTexture("", false, true, &error)) << error;
    HeadlessScene scene;
    scene.init(160, 120);
    scene.setTransparent(true);
    setRenderMode(c.mode);
    ControlState state = scene.saveState();
    state.camera.elevation = c.elevation;
    scene.restoreState(state);
    ASSERT_TRUE(scene.createContext(&error)) << error;
    scene.primeContext();
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);   // magenta: nowhere in the scene
    const std::vector<unsigned char> pixels = scene.drawAndCapture();
    const std::vector<unsigned char> mask = scene.drawnMask();
    ASSERT_EQ(mask.size() * 3, pixels.size());
    int clear = 0, drawn = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const bool showsClear = pixels[3 * i] == 255 && pixels[3 * i + 1] == 0 && pixels[3 * i + 2] == 255;
        ASSERT_EQ(mask[i], showsClear ? 0 : 255) << "pixel " << i;
        (showsClear ? clear : drawn) += 1;
    }
    EXPECT_GT(clear, 0);
    EXPECT_GT(drawn, 0);

    // A second draw starts from a cleared mask, not the first one's.
    ControlState moved = scene.saveState();
    moved.camera.azimuth += 1.5f;   // radians
    scene.restoreState(moved);
    const std::vector<unsigned char> again = scene.drawAndCapture();
    const std::vector<unsigned char> secondMask = scene.drawnMask();
    for (std::size_t i = 0; i < secondMask.size(); ++i) {
        const bool showsClear = again[3 * i] == 255 && again[3 * i + 1] == 0 && again[3 * i + 2] == 255;
        ASSERT_EQ(secondMask[i], showsClear ? 0 : 255) << "pixel " << i << " of the second draw";
    }
}
