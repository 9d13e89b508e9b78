// The headless scene: the application's sliders and a creature view without
// windows, drawn into an EGL surfaceless context.
#include "capture/HeadlessScene.h"

#include "capture/Supersample.h"

#include "app/ModelerApplication.h"
#include "app/PositionState.h"
#include "creature/CreatureView.h"
#include "draw/DrawSettings.h"
#include "draw/RayFile.h"
#include "io/Bmp.h"
#include "io/FrameCapture.h"
#include "view/Camera.h"
#include "view/ModelerView.h"
#include "io/Png.h"
#include "mesh/GltfWriter.h"
#include "mesh/MeshCapture.h"
#include "mesh/ObjWriter.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <utility>

// Every fragment rasterised sets its pixel's stencil to 1, also one that
// loses the depth test: "drawn" means touched by the draw, not "has a colour
// other than black". The view's own clear leaves the stencil alone.
void HeadlessScene::startStencilMark()
{
    glStencilMask(0xFF);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
}

// The stencil mark of the surface's lowest `rows` rows: 255 drawn, 0 not.
std::vector<unsigned char> HeadlessScene::readStencilMark(int width, int rows)
{
    std::vector<unsigned char> mask(std::size_t(width) * std::size_t(rows));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, rows, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, mask.data());
    for (unsigned char& value : mask)
        value = value != 0 ? 255 : 0;
    return mask;
}

HeadlessScene::~HeadlessScene()
{
    context_.destroy();
    delete view_;
}

void HeadlessScene::init(int width, int height, int samples)
{
    width_ = width;
    height_ = height;
    samples_ = samples;
    fillControlTable(controls_);   // also sets lastWalkFrame to 0
    ModelerApplication* app = ModelerApplication::instance();
    view_ = static_cast<CreatureView*>(
        app->InitHeadless(createCreatureView, controls_, NUM_CONTROLS, width * samples, height * samples));
    setRenderMode(NORMAL);
    setQuality(MEDIUM);
}

void HeadlessScene::applyPosition(const PositionData& position)
{
    ::applyPosition(*view_->camera, position);
}

std::vector<bool> HeadlessScene::openPosition(const PositionData& position)
{
    applyPosition(position);
    // Which controls the walk frame writes: a probe run of the walk script
    // (which reads only the walk slider and its memory) over controls set
    // to NaN, then everything put back.
    const ControlState opened = saveState();
    ModelerApplication* app = ModelerApplication::instance();
    for (int i = 0; i < NUM_CONTROLS; ++i)
        if (i != ANIMATE_WALK)
            app->setControlValue(i, std::nan(""));
    view_->runWalkScript();
    std::vector<bool> written(NUM_CONTROLS, false);
    for (int i = 0; i < NUM_CONTROLS; ++i)
        written[std::size_t(i)] = i != ANIMATE_WALK && !std::isnan(app->controlValue(i));
    restoreState(opened);
    runScripts();   // the open's redraw
    return written;
}

void HeadlessScene::playWalkTo(int frame)
{
    ModelerApplication* app = ModelerApplication::instance();
    const double held = app->controlValue(ANIMATE_WALK);
    int at = std::isnan(held) ? 0 : int(std::min(std::max(held, 0.0), double(kLastWalkFrame)));
    for (;;) {
        app->setControlValue(ANIMATE_WALK, at);
        runScripts();
        if (at == frame)
            break;
        at += at < frame ? 1 : -1;
    }
}

ControlState HeadlessScene::saveState() const
{
    ControlState state;
    state.values = currentControlValues();
    state.lastWalkFrame = lastWalkFrame;
    state.camera = cameraPoseOf(*view_->camera);
    return state;
}

void HeadlessScene::restoreState(const ControlState& state)
{
    ModelerApplication* app = ModelerApplication::instance();
    for (std::size_t i = 0; i < state.values.size(); ++i)
        app->setControlValue(int(i), state.values[i]);
    lastWalkFrame = state.lastWalkFrame;
    Camera& camera = *view_->camera;
    const CameraPose& pose = state.camera;
    if (pose.elevation != camera.getElevation())
        camera.setElevation(pose.elevation);
    camera.setAzimuth(pose.azimuth);
    camera.setDolly(pose.dolly);
    camera.setTwist(pose.twist);
    camera.setLookAt(Vec3f(pose.lookAt[0], pose.lookAt[1], pose.lookAt[2]));
}

void HeadlessScene::runScripts()
{
    view_->runWalkScript();
    view_->runFlyScript();
}

bool HeadlessScene::createContext(std::string* error)
{
    resetGroundTexture();   // a new context has none of an earlier one's textures
    const int surfaceRows = bandRows_ > 0 ? bandRows_ * samples_ : height_ * samples_;
    if (context_.create(width_ * samples_, surfaceRows, transparent_))
        return true;
    if (error != nullptr)
        *error = "cannot make a headless OpenGL context of " + std::to_string(width_ * samples_) + "x"
                 + std::to_string(height_ * samples_) + ": " + context_.error();
    return false;
}

void HeadlessScene::primeContext()
{
    const ControlState before = saveState();
    const RenderMode mode = DrawSettings::instance().renderMode;
    // The modeler's first frames are always normal ones, and only those set
    // materials: in the other modes the lit colour is the material they left.
    setRenderMode(NORMAL);
    view_->draw();
    // A frame in the chosen mode leaves its polygon mode, which the ground
    // (drawn before any primitive) is drawn with.
    setRenderMode(mode);
    view_->draw();
    restoreState(before);
}

void HeadlessScene::draw()
{
    view_->draw();
}

void HeadlessScene::setRaytrace(bool on, const RaytraceSettings& settings)
{
    raytrace_ = on;
    raytraceSettings_ = settings;
}

std::vector<unsigned char> HeadlessScene::drawAndCapture()
{
    if (raytrace_)
        return raytraceFrame(*view_, width_, height_, raytraceSettings_);
    if (transparent_)
        startStencilMark();
    if (samples_ == 1) {
        view_->draw();   // into the back buffer; nothing is swapped
        return readBackBuffer(width_, height_);
    }
    glLineWidth(float(samples_));   // a wireframe's lines one picture pixel wide, as without samples
    view_->draw();
    return averageBlocks(readBackBuffer(width_ * samples_, height_ * samples_), width_, height_, 3, samples_);
}

namespace {

const double kWholeDrawingBytes = 256.0 * 1024 * 1024;   // colour and depth of the largest surface drawn whole
const double kBandBytes = 64.0 * 1024 * 1024;            // and of one band of a larger picture

// Rows bottom-up (as GL reads them) to top-down (as a PNG takes them).
std::vector<unsigned char> flipped(const std::vector<unsigned char>& rows, int width, int count, int channels)
{
    const std::size_t rowBytes = std::size_t(width) * std::size_t(channels);
    std::vector<unsigned char> out(rows.size());
    for (int y = 0; y < count; ++y)
        std::copy(rows.begin() + std::ptrdiff_t(rowBytes * std::size_t(y)),
                  rows.begin() + std::ptrdiff_t(rowBytes * std::size_t(y + 1)),
                  out.begin() + std::ptrdiff_t(rowBytes * std::size_t(count - 1 - y)));
    return out;
}

}  // namespace

int HeadlessScene::bandRowsFor(int width, int height, int samples)
{
    const double rowBytes = double(width) * samples * samples * 8;   // RGBA and depth-stencil per sample
    if (rowBytes * height <= kWholeDrawingBytes)
        return 0;
    return std::max(1, std::min(height, int(kBandBytes / rowBytes)));
}

bool HeadlessScene::drawInBands(const BandSink& band)
{
    const ControlState start = saveState();
    const int drawWidth = width_ * samples_;
    bool more = true;
    for (int top = 0; more && top < height_; top += bandRows_) {
        const int rows = std::min(bandRows_, height_ - top);
        if (top > 0)
            restoreState(start);
        setViewportRowsBelow((height_ - top - rows) * samples_);   // the band's lowest row onto the surface's
        if (transparent_)
            startStencilMark();
        if (samples_ > 1)
            glLineWidth(float(samples_));
        view_->draw();
        std::vector<unsigned char> rgb = readBackBuffer(drawWidth, rows * samples_);
        std::vector<unsigned char> alpha;
        if (transparent_)
            alpha = readStencilMark(drawWidth, rows * samples_);
        if (samples_ > 1) {
            rgb = averageBlocks(rgb, width_, rows, 3, samples_);
            if (transparent_)
                alpha = averageBlocks(alpha, width_, rows, 1, samples_);
        }
        rgb = flipped(rgb, width_, rows, 3);
        if (transparent_)
            alpha = flipped(alpha, width_, rows, 1);
        more = band(rgb.data(), transparent_ ? alpha.data() : nullptr, rows);
    }
    setViewportRowsBelow(0);
    return more;
}

std::vector<unsigned char> HeadlessScene::drawnMask() const
{
    const std::vector<unsigned char> mask = readStencilMark(width_ * samples_, height_ * samples_);
    // With samples, a pixel's alpha is the share of its samples drawn.
    return samples_ == 1 ? mask : averageBlocks(mask, width_, height_, 1, samples_);
}

bool HeadlessScene::saveRay(const char* path, std::string* error)
{
    if (!beginRayFile(path, error))
        return false;
    view_->draw();
    return closeFiniteRayFile(error);
}

bool HeadlessScene::savePosition(const char* path, std::string* error) const
{
    return writePositionFile(path, cameraPoseOf(*view_->camera), currentControlValues(), error);
}

bool writeImage(OutputKind kind, const char* path, int width, int height,
                const unsigned char* rgb, std::string* error, const unsigned char* alpha)
{
    if (kind == PNG_OUTPUT)
        return alpha != nullptr ? writePngWithAlpha(path, width, height, rgb, alpha, error)
                                : writePng(path, width, height, rgb, error);
    return writeBmp(path, width, height, rgb, error);
}

const char* const kOverflowMessage =
    "the scene's coordinates overflow single precision (the camera or pose is too far out)";

// Mesh outputs: one ordinary draw of the creature view with a capture sink
// installed, then the glTF or OBJ writer.

namespace {

// The viewing transform the view's draw starts from: the camera alone.
GlMatrix viewingTransform(Camera& camera)
{
    GLint savedMode;
    glGetIntegerv(GL_MATRIX_MODE, &savedMode);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
        glLoadIdentity();
        camera.applyViewingTransform();
        GLdouble matrix[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, matrix);
    glPopMatrix();
    glMatrixMode(savedMode);
    return GlMatrix::fromColumnMajor(matrix);
}

}  // namespace

bool HeadlessScene::captureMesh(CapturedScene& captured, std::string* error)
{
    MeshCapture capture(viewingTransform(*view_->camera));
    {
        SinkInstaller installed(&capture);
        view_->draw();
    }
    captured = std::move(capture.scene());
    captured.lights = readSceneLights(captured.modelFromCamera);
    captured.aspect = double(width_) / double(height_);   // the picture's; the field of view is 30 degrees vertically
    if (!isFinite(captured)) {
        if (error != nullptr)
            *error = kOverflowMessage;
        return false;
    }
    return true;
}

bool HeadlessScene::saveMesh(OutputKind kind, const char* path, std::string* error)
{
    CapturedScene captured;
    return captureMesh(captured, error) && writeMeshFile(kind, path, captured, error);
}

bool writeMeshFile(OutputKind kind, const char* path, const CapturedScene& captured, std::string* error)
{
    if (kind == OBJ_OUTPUT)
        return writeObj(captured, path, error);
    return writeGltf(captured, path, kind == GLB_OUTPUT, error);
}
