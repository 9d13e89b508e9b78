// The creature scene: the ground texture's failure message, the light colours
// handed to GL, and renders of the scene in the headless context checked by
// the colours of image regions.
#include "tests/support/TestSupport.h"

#include "app/ModelerApplication.h"
#include "creature/CreatureView.h"
#include "draw/DrawSettings.h"
#include "io/Bmp.h"
#include "io/FrameCapture.h"

#include <GL/gl.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// An RGB read-back with rows from the top, as the picture is seen.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;   // bottom row first, as GL gives it

    const unsigned char* at(int x, int yFromTop) const
    {
        return &rgb[(size_t(height - 1 - yFromTop) * width + x) * 3];
    }
    // Mean colour of the rectangle [x0, x1) x [y0, y1), y from the top.
    std::vector<double> mean(int x0, int y0, int x1, int y1) const
    {
        std::vector<double> sum(3, 0);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int k = 0; k < 3; ++k)
                    sum[k] += at(x, y)[k];
        const double n = double(x1 - x0) * (y1 - y0);
        for (double& s : sum)
            s /= n;
        return sum;
    }
};

// Regions of the 340 x 296 start-up render, {x0, y0, x1, y1} from the top
// left: grass beside the creature's feet, the creature's belly, and whole
// strips of the ground's sides from its far edge to the bottom.
const int kGroundLeft[4] = {40, 255, 100, 290};
const int kGroundRight[4] = {240, 255, 300, 290};
const int kBelly[4] = {160, 200, 180, 220};
const int kGroundSideLeft[4] = {0, 195, 100, 296};
const int kGroundSideRight[4] = {240, 195, 340, 296};

// Runs `body` with standard output going to a file; returns what it printed.
std::string captureStdout(const std::function<void()>& body)
{
    TempDir dir;
    const std::string path = dir.path("stdout.txt");
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (saved < 0 || fd < 0) {
        ADD_FAILURE() << "cannot redirect standard output";
        return "";
    }
    dup2(fd, STDOUT_FILENO);
    close(fd);
    body();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return readFile(path);
}

class CreatureSceneTest : public CreatureTest {
protected:
    void SetUp() override
    {
        CreatureTest::SetUp();
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        startDir = cwd;
        ASSERT_EQ(chdir(MODELER_SOURCE_DIR), 0) << "the ground texture lives in the source tree";
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(startDir.c_str()), 0);
        CreatureTest::TearDown();
    }

    Picture render()
    {
        view->draw();
        glFinish();
        Picture picture;
        picture.width = contextWidth();
        picture.height = contextHeight();
        picture.rgb = readBackBuffer(picture.width, picture.height);
        return picture;
    }

    // Keeps a render for a look when a check on it fails.
    void keepOnFailure(const Picture& picture, const std::string& name)
    {
        if (!HasFailure())
            return;
        const std::string path = "/tmp/creature_scene_" + name + ".bmp";
        writeBmp(path.c_str(), picture.width, picture.height, picture.rgb.data());
        std::printf("render kept as %s\n", path.c_str());
    }

    std::string startDir;
};

// Without Textures/grass.bmp the message comes once, at the first draw, and
// the ground is drawn in its lit material colours alone: the top face is flat
// and lit by both directional lights, so it shows one colour, ambient
// (0.3, 0.1, 0.1) x 0.2 plus diffuse (0.7, 0.5, 0) x (n.L0 + n.L1) with
// n.L0 = 1/3 and n.L1 = 1/sqrt(30): (107.4, 70.9, 5.1) in bytes.
TEST_F(CreatureSceneTest, MissingTextureIsReportedOnceOnStandardOutput)
{
    TempDir empty;
    Picture picture;
    const std::string printed = captureStdout([&] {
        ASSERT_EQ(chdir(empty.dir().c_str()), 0);
        for (int i = 0; i < 3; ++i)
            view->draw();
        picture = render();
        ASSERT_EQ(chdir(MODELER_SOURCE_DIR), 0);
    });
    EXPECT_EQ(printed, "Texture not loaded.\n");

    const double plain[3] = {107.4, 70.9, 5.1};
    for (const auto& region : {kGroundLeft, kGroundRight}) {
        int off = 0;
        for (int y = region[1]; y < region[3]; ++y)
            for (int x = region[0]; x < region[2]; ++x)
                for (int k = 0; k < 3; ++k)
                    off += std::fabs(picture.at(x, y)[k] - plain[k]) > 1.5;
        EXPECT_EQ(off, 0) << "samples off the plain lit colour in {" << region[0] << ", "
                          << region[1] << ", " << region[2] << ", " << region[3] << "}";
    }
    keepOnFailure(picture, "untextured");
}

TEST_F(CreatureSceneTest, TextureFoundPrintsNothing)
{
    const std::string printed = captureStdout([&] {
        for (int i = 0; i < 2; ++i)
            view->draw();
        glFinish();
    });
    EXPECT_EQ(printed, "");
}

// Light colours pass to GL as the sliders hold them, above 1 too, and the
// light directions are given in the scene (after the camera's transform).
TEST_F(CreatureSceneTest, LightColoursReachGlUnchanged)
{
    setValue(RED_LIGHT, 2.5);
    setValue(GREEN_LIGHT, 1.25);
    setValue(BLUE_LIGHT, 3);
    static_cast<CreatureView*>(view)->setUpFrame();
    double viewing[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, viewing);
    view->draw();

    const GLenum lights[2] = {GL_LIGHT0, GL_LIGHT1};
    const double sceneDirections[2][3] = {{4, 2, -4}, {-2, 1, 5}};
    for (int l = 0; l < 2; ++l) {
        SCOPED_TRACE("light " + std::to_string(l));
        GLfloat diffuse[4];
        glGetLightfv(lights[l], GL_DIFFUSE, diffuse);
        EXPECT_FLOAT_EQ(diffuse[0], 2.5f);
        EXPECT_FLOAT_EQ(diffuse[1], 1.25f);
        EXPECT_FLOAT_EQ(diffuse[2], 3.0f);
        EXPECT_FLOAT_EQ(diffuse[3], 1.0f);

        GLfloat position[4];   // GL keeps it in eye coordinates
        glGetLightfv(lights[l], GL_POSITION, position);
        for (int row = 0; row < 3; ++row) {
            double eye = 0;
            for (int k = 0; k < 3; ++k)
                eye += viewing[k * 4 + row] * sceneDirections[l][k];
            EXPECT_NEAR(position[row], eye, 1e-4) << "row " << row;
        }
        EXPECT_EQ(position[3], 0.0f);   // directional
    }
}

// With the three light sliders at 0 only the materials' ambient parts show:
// the body's 0.1 grey and the ground's (0.3, 0.1, 0.1) times GL's global
// ambient of 0.2, the ground's further darkened by the grass texture.
TEST_F(CreatureSceneTest, LightsAtZeroLeaveOnlyAmbient)
{
    setValue(RED_LIGHT, 0);
    setValue(GREEN_LIGHT, 0);
    setValue(BLUE_LIGHT, 0);
    const Picture picture = render();

    int brightest[3] = {0, 0, 0};
    for (size_t i = 0; i < picture.rgb.size(); ++i)
        brightest[i % 3] = std::max<int>(brightest[i % 3], picture.rgb[i]);
    EXPECT_LE(brightest[0], 16);   // 0.06 x 255 at most
    EXPECT_LE(brightest[1], 6);    // 0.02 x 255
    EXPECT_LE(brightest[2], 6);

    const std::vector<double> body = picture.mean(kBelly[0], kBelly[1], kBelly[2], kBelly[3]);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(body[k], 5.1, 1.0) << "channel " << k;   // 0.1 x 0.2 x 255
    keepOnFailure(picture, "lights_off");
}

// The start-up pose at the model window's size: black sky above, the green
// creature in the middle, the grass below, darkened by the grass texture and
// with no blue (the ground's diffuse colour has none).
TEST_F(CreatureSceneTest, StartUpRenderShowsCreatureAboveGround)
{
    const Picture picture = render();

    const std::vector<double> sky = picture.mean(0, 0, 340, 100);
    EXPECT_EQ(sky, std::vector<double>(3, 0.0));

    const std::vector<double> belly = picture.mean(kBelly[0], kBelly[1], kBelly[2], kBelly[3]);
    EXPECT_LT(belly[0], 30);
    EXPECT_GT(belly[1], 150);
    EXPECT_GT(belly[1], 1.5 * belly[2]);
    EXPECT_GT(belly[2], 3 * belly[0]);   // blue-green, body diffuse (0, 1, 0.5)

    for (const auto& region : {kGroundLeft, kGroundRight}) {
        const std::vector<double> ground = picture.mean(region[0], region[1], region[2], region[3]);
        EXPECT_GT(ground[1], 10);        // lit, not black
        EXPECT_LT(ground[1], 107.4);     // below the untextured grass: the texture tints it
        EXPECT_GT(ground[1], ground[0]); // grass green over the red of the material
        EXPECT_LT(ground[2], 3);
    }
    keepOnFailure(picture, "start_up");
}

// Height stretches the body; the ground and the shift under everything stay:
// the ground on both sides of the creature is the same pixel for pixel.
TEST_F(CreatureSceneTest, HeightScalesTheBodyOnly)
{
    setValue(HEIGHT, 0.5);
    const Picture low = render();
    setValue(HEIGHT, 1.4);
    const Picture high = render();

    const auto differing = [&](const int* region) {
        int count = 0;
        for (int y = region[1]; y < region[3]; ++y)
            for (int x = region[0]; x < region[2]; ++x)
                for (int k = 0; k < 3; ++k)
                    count += low.at(x, y)[k] != high.at(x, y)[k];
        return count;
    };
    for (const auto& region : {kGroundSideLeft, kGroundSideRight}) {
        EXPECT_EQ(differing(region), 0);
        EXPECT_GT(low.mean(region[0], region[1], region[2], region[3])[1], 5);   // ground is there
    }
    const int headRegion[4] = {130, 60, 210, 140};   // above the low creature's head
    EXPECT_GT(differing(headRegion), 1000);
    EXPECT_GT(high.mean(headRegion[0], headRegion[1], headRegion[2], headRegion[3])[1],
              3 * low.mean(headRegion[0], headRegion[1], headRegion[2], headRegion[3])[1] + 20);
    keepOnFailure(low, "height_low");
    keepOnFailure(high, "height_high");
}

}  // namespace
