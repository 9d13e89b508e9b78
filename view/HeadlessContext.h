// An OpenGL context with no display at all: EGL's surfaceless platform, a
// pbuffer of 8-bit RGB with a 24-bit depth buffer, the desktop GL API
// (compatibility profile). Tests and the headless renderer draw into it with
// the same GL and GLU calls the modeler's window uses.
#pragma once

#include <string>

class HeadlessContext {
public:
    HeadlessContext() = default;
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    // Creates the context with a width x height pbuffer and makes it current;
    // with `stencil`, the pbuffer has an 8-bit stencil buffer too. False,
    // with error() saying which step failed, when no context can be made.
    bool create(int width, int height, bool stencil = false);
    bool makeCurrent();
    void destroy();

    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& error() const { return error_; }

private:
    void* display_ = nullptr;  // EGLDisplay
    void* surface_ = nullptr;  // EGLSurface
    void* context_ = nullptr;  // EGLContext
    int width_ = 0, height_ = 0;
    std::string error_;
};
