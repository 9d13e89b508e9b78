// The headless scene: the application's sliders and a creature view without
// windows, drawn into an EGL surfaceless context.
#include "headless/HeadlessScene.h"

#include "app/ModelerApplication.h"
#include "creature/CreatureView.h"
#include "draw/DrawSettings.h"
#include "draw/RayFile.h"
#include "io/Bmp.h"
#include "io/FrameCapture.h"
#include "headless/PngFile.h"


HeadlessScene::~HeadlessScene()
{
    context_.destroy();
    delete view_;
}

void HeadlessScene::init(int width, int height)
{
    width_ = width;
    height_ = height;
    fillControlTable(controls_);   // also sets lastWalkFrame to 0
    ModelerApplication* app = ModelerApplication::instance();
    view_ = static_cast<CreatureView*>(
        app->InitHeadless(createCreatureView, controls_, NUM_CONTROLS, width, height));
    setRenderMode(NORMAL);
    setQuality(MEDIUM);
}

void HeadlessScene::applyPosition(const PositionData& position)
{
    Camera* camera = view_->camera;
    camera->setElevation(position.camera.elevation);   // a negative value gets one turn added
    camera->setAzimuth(position.camera.azimuth);
    camera->setDolly(position.camera.dolly);
    camera->setTwist(position.camera.twist);
    camera->setLookAt(Vec3f(position.camera.lookAt[0], position.camera.lookAt[1], position.camera.lookAt[2]));
    ModelerApplication* app = ModelerApplication::instance();
    for (const auto& pair : position.controls)
        app->setControlValue(int(pair.first), double(pair.second));
}

ControlState HeadlessScene::saveState() const
{
    ModelerApplication* app = ModelerApplication::instance();
    ControlState state;
    state.values.resize(std::size_t(app->controlCount()));
    for (int i = 0; i < app->controlCount(); ++i)
        state.values[std::size_t(i)] = app->controlValue(i);
    state.lastWalkFrame = lastWalkFrame;
    return state;
}

void HeadlessScene::restoreState(const ControlState& state)
{
    ModelerApplication* app = ModelerApplication::instance();
    for (std::size_t i = 0; i < state.values.size(); ++i)
        app->setControlValue(int(i), state.values[i]);
    lastWalkFrame = state.lastWalkFrame;
}

void HeadlessScene::runScripts()
{
    view_->runWalkScript();
    view_->runFlyScript();
}

bool HeadlessScene::createContext(std::string* error)
{
    resetGroundTexture();   // a new context has none of an earlier one's textures
    if (context_.create(width_, height_))
        return true;
    if (error != nullptr)
        *error = "cannot make a headless OpenGL context of " + std::to_string(width_) + "x"
                 + std::to_string(height_) + ": " + context_.error();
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

std::vector<unsigned char> HeadlessScene::drawAndCapture()
{
    view_->draw();   // into the back buffer; nothing is swapped
    return readBackBuffer(width_, height_);
}

bool HeadlessScene::saveRay(const char* path, std::string* error)
{
    if (!openRayFile(path)) {
        if (error != nullptr)
            *error = "cannot create the file";
        return false;
    }
    view_->draw();
    return closeRayFile(error);
}

bool HeadlessScene::savePosition(const char* path, std::string* error) const
{
    const Camera* camera = view_->camera;
    CameraPose pose;
    pose.elevation = camera->getElevation();
    pose.azimuth = camera->getAzimuth();
    pose.dolly = camera->getDolly();
    pose.twist = camera->getTwist();
    const Vec3f at = camera->getLookAt();
    pose.lookAt[0] = at.x;
    pose.lookAt[1] = at.y;
    pose.lookAt[2] = at.z;
    return writePositionFile(path, pose, saveState().values, error);
}

bool writeImage(OutputKind kind, const char* path, int width, int height,
                const unsigned char* rgb, std::string* error)
{
    if (kind == PNG_OUTPUT)
        return writePng(path, width, height, rgb, error);
    if (writeBmp(path, width, height, rgb))
        return true;
    if (error != nullptr)
        *error = "the BMP could not be written";
    return false;
}
