// The headless GL context works with no X server: clear and read back.
#include "tests/support/TestSupport.h"

#include <GL/gl.h>
#include <cstdlib>

TEST(HeadlessContext, ClearsToAColourAndReadsItBack)
{
    unsetenv("DISPLAY");   // the surfaceless platform needs no display at all
    HeadlessContext context;
    ASSERT_TRUE(context.create(16, 8)) << context.error();
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[3] = {0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(15, 7, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(HeadlessContext, BackBufferIsReadable)
{
    HeadlessContext context;
    ASSERT_TRUE(context.create(4, 4)) << context.error();
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glReadBuffer(GL_BACK);   // the capture reads the back buffer
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    unsigned char pixel[3] = {0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[2], 255);
}
