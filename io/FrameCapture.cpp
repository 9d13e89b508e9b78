// Back-buffer read-back for screenshots; the bound texture's for exports.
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

bool readBoundTexture(int& width, int& height, std::vector<unsigned char>& rgb)
{
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    if (w <= 0 || h <= 0)
        return false;
    width = w;
    height = h;
    rgb.resize(std::size_t(w) * std::size_t(h) * 3);
    // Every pack setting is made here: a frame capture before this draw
    // leaves its row length set, which would make GL write past the end of
    // this buffer.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);   // rows tightly packed
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPopClientAttrib();
    return true;
}
