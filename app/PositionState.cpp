// Camera and controls to and from position-file data.
#include "app/PositionState.h"

#include "app/ModelerApplication.h"
#include "view/Camera.h"

// Moves the pose between the running application and plain position data: the camera is passed in,
// while control values go through the application singleton. Only sliders are touched, so this
// works with or without windows, once either Init or InitHeadless has created them.
CameraPose cameraPoseOf(const Camera& camera)
{
    CameraPose pose;
    pose.elevation = camera.getElevation();
    pose.azimuth = camera.getAzimuth();
    pose.dolly = camera.getDolly();
    pose.twist = camera.getTwist();
    const Vec3f at = camera.getLookAt();
    pose.lookAt[0] = at.x;
    pose.lookAt[1] = at.y;
    pose.lookAt[2] = at.z;
    return pose;
}

std::vector<double> currentControlValues()
{
    ModelerApplication* app = ModelerApplication::instance();
    // Before initialization the count is -1, which would turn into an enormous size here.
    std::vector<double> values(size_t(app->controlCount()));
    for (int i = 0; i < app->controlCount(); ++i)
        values[size_t(i)] = app->controlValue(i);
    return values;
}

void applyPosition(Camera& camera, const PositionData& position)
{
    const CameraPose& pose = position.camera;
    camera.setElevation(pose.elevation);
    camera.setAzimuth(pose.azimuth);
    camera.setDolly(pose.dolly);
    camera.setTwist(pose.twist);
    camera.setLookAt(Vec3f(pose.lookAt[0], pose.lookAt[1], pose.lookAt[2]));
    ModelerApplication* app = ModelerApplication::instance();
    // setControlValue indexes the slider array unchecked, so each index must be below
    // controlCount().
    for (const auto& pair : position.controls)
        app->setControlValue(int(pair.first), double(pair.second));
}
