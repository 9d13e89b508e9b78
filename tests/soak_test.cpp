// Long run: 20,000 draws of the animated creature in the headless context.
// After a warm-up that plays the whole flight and walk, resident memory may
// not grow by a mebibyte, and no draw may leave a GL error behind.
#include "tests/support/TestSupport.h"

#include "app/ModelerApplication.h"
#include "draw/DrawSettings.h"
#include "view/ModelerView.h"

#include <GL/gl.h>
#include <cstdio>
#include <unistd.h>

namespace {

const int kWarmUpDraws = 1000;    // several flights (189 frames) and walks (181)
const int kSoakDraws = 20000;
const long kAllowedGrowthBytes = 1024 * 1024;

// Resident set size from /proc/self/statm (second field, in pages).
long residentBytes()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return -1;
    long sizePages = 0, residentPages = -1;
    if (std::fscanf(statm, "%ld %ld", &sizePages, &residentPages) != 2)
        residentPages = -1;
    std::fclose(statm);
    return residentPages < 0 ? -1 : residentPages * sysconf(_SC_PAGESIZE);
}

class SoakTest : public CreatureTest {
protected:
    int contextWidth() const override { return 64; }
    int contextHeight() const override { return 56; }
};

TEST_F(SoakTest, TwentyThousandAnimatedDrawsKeepMemoryFlatAndRaiseNoGlError)
{
    setQuality(POOR);
    ModelerApplication::instance()->setAnimating(true);
    int errors = 0, firstErrorDraw = -1;
    GLenum firstError = GL_NO_ERROR;
    long residentAfterWarmUp = 0;

    for (int i = 0; i < kWarmUpDraws + kSoakDraws; ++i) {
        if (i == kWarmUpDraws)
            residentAfterWarmUp = residentBytes();
        setValue(ANIMATE_WALK, i % 181);   // the walk too, a frame per draw
        view->draw();
        glFinish();
        for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
            if (errors++ == 0) {
                firstErrorDraw = i;
                firstError = e;
            }
        }
    }
    const long residentAtEnd = residentBytes();

    EXPECT_EQ(errors, 0) << "first GL error 0x" << std::hex << firstError << std::dec
                         << " after draw " << firstErrorDraw;
    ASSERT_GT(residentAfterWarmUp, 0);
    ASSERT_GT(residentAtEnd, 0);
    RecordProperty("resident_after_warm_up_bytes", std::to_string(residentAfterWarmUp));
    RecordProperty("resident_at_end_bytes", std::to_string(residentAtEnd));
    std::printf("resident memory after warm-up %ld KiB, after %d more draws %ld KiB\n",
                residentAfterWarmUp / 1024, kSoakDraws, residentAtEnd / 1024);
    if (kMeasureResidentMemory) {
        EXPECT_LT(residentAtEnd - residentAfterWarmUp, kAllowedGrowthBytes);
    }
}

}  // namespace
