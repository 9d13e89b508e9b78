// EGL surfaceless context creation. No X server is touched: the platform is
// chosen explicitly, so DISPLAY does not matter.
#include "view/HeadlessContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

HeadlessContext::~HeadlessContext()
{
    destroy();
}

// Once display_ is set, each failing step calls destroy(), so a failed call leaves no handles and
// a zero size. destroy() doesn't touch error_, so the reason outlives the clean-up. A second
// create() drops the earlier context first.
bool HeadlessContext::create(int width, int height, bool stencil)
{
    destroy();
    // This entry point belongs to an EGL extension, so it is looked up at run time rather than
    // linked.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        error_ = "EGL has no eglGetPlatformDisplayEXT";
        return false;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        error_ = "cannot open the EGL surfaceless display";
        return false;
    }
    // Stored only after eglInitialize succeeds: destroy() takes a non-null display_ to mean there
    // is a display to terminate. The two failures above therefore return without calling it.
    display_ = display;

    const EGLint configAttribs[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
        EGL_DEPTH_SIZE, 24,
        EGL_STENCIL_SIZE, stencil ? 8 : 0,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_NONE};
    // The sizes are minimums, and configs with more colour bits sort first:
    // take the first with exactly 8 bits per channel and no multisampling, the
    // toolkit window's format, so both round colours to the same bytes.
    EGLConfig configs[64];
    EGLint count = 0;
    // A failed query counts as no configs, so the loop is skipped and the null config below
    // reports it.
    if (!eglChooseConfig(display, configAttribs, configs, 64, &count))
        count = 0;
    EGLConfig config = nullptr;
    for (EGLint i = 0; i < count && config == nullptr; ++i) {
        EGLint red = 0, green = 0, blue = 0, samples = 0;
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &red);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &green);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &blue);
        eglGetConfigAttrib(display, configs[i], EGL_SAMPLES, &samples);
        // A config with 10 bits of red meets the requested minimum of 8 but is passed over here,
        // as is one with 4 samples.
        if (red == 8 && green == 8 && blue == 8 && samples == 0)
            config = configs[i];
    }
    if (config == nullptr) {
        error_ = stencil ? "no EGL pbuffer config with 8-bit RGB, depth and stencil"
                         : "no EGL pbuffer config with 8-bit RGB and depth";
        destroy();
        return false;
    }
    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display, config, surfaceAttribs);
    if (surface_ == EGL_NO_SURFACE) {
        surface_ = nullptr;
        error_ = "cannot create the EGL pbuffer";
        destroy();
        return false;
    }
    // Must come before eglCreateContext, which makes a context for the API bound on the calling
    // thread; EGL's default there is OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error_ = "EGL has no desktop OpenGL";
        destroy();
        return false;
    }
    context_ = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context_ == EGL_NO_CONTEXT) {
        context_ = nullptr;
        error_ = "cannot create the EGL OpenGL context";
        destroy();
        return false;
    }
    width_ = width;
    height_ = height;
    // makeCurrent() has already set error_ when it fails, and destroy() takes the size back to
    // zero.
    if (!makeCurrent()) {
        destroy();
        return false;
    }
    return true;
}

// Without a context this returns false and leaves error_ as it was.
bool HeadlessContext::makeCurrent()
{
    if (context_ == nullptr)
        return false;
    if (!eglMakeCurrent(display_, surface_, surface_, context_)) {
        error_ = "cannot make the EGL context current";
        return false;
    }
    return true;
}

void HeadlessContext::destroy()
{
    if (display_ != nullptr) {
        // Unbound first, because EGL puts off destroying a context or surface while it is still
        // current. The display goes last, since both destroy calls need it.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != nullptr)
            eglDestroyContext(display_, context_);
        if (surface_ != nullptr)
            eglDestroySurface(display_, surface_);
        eglTerminate(display_);
    }
    // Cleared handles make a repeated call, such as the destructor's after an explicit destroy(),
    // skip the EGL part.
    display_ = surface_ = context_ = nullptr;
    width_ = height_ = 0;
}
