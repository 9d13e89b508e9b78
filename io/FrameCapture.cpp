// Back-buffer read-back for screenshots.
#include "io/FrameCapture.h"

#include <GL/gl.h>
#include <cstddef>

std::vector<unsigned char> readBackBuffer(int width, int height)
{
    std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height) * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, width);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}
