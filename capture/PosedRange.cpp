// Start states of keyed ranges and turntables. A key's camera is kept as its
// file gives it (the values the camera's setters get, as File > Open Position
// File passes them), so applying it again gives exactly the modeler's camera.
#include "capture/PosedRange.h"

#include "cli/ToolChecks.h"
#include "app/ModelerApplication.h"
#include "capture/PositionWarnings.h"
#include "io/InputFile.h"
#include "ranges/Turntable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <sys/stat.h>

namespace {

const int kCameraNumbers = 7;   // elevation, azimuth, dolly, twist, look-at x, y, z

// These are elevation, azimuth and twist in the order of kCameraNumbers; startOf() blends them
// with interpolateAngle and the other four numbers with interpolateValue.
bool isAngle(int cameraNumber)
{
    return cameraNumber == 0 || cameraNumber == 1 || cameraNumber == 3;
}

double cameraNumber(const CameraPose& pose, int n)
{
    // The order here must match setCameraNumber() and isAngle(), because camera_ is filled and
    // read back by these same indices.
    const float numbers[kCameraNumbers] = {pose.elevation, pose.azimuth, pose.dolly, pose.twist,
                                           pose.lookAt[0], pose.lookAt[1], pose.lookAt[2]};
    return numbers[n];
}

// A pose's floats widen to double in camera_ and narrow back here without loss, so a value that
// blending leaves alone returns exactly.
void setCameraNumber(CameraPose& pose, int n, double value)
{
    float* numbers[kCameraNumbers] = {&pose.elevation, &pose.azimuth, &pose.dolly, &pose.twist,
                                      &pose.lookAt[0], &pose.lookAt[1], &pose.lookAt[2]};
    *numbers[n] = float(value);
}

}  // namespace

bool readKeyPositions(const std::string& keysFile, const std::vector<KeyLine>& keys,
                      std::vector<PositionData>& positions, std::string* error)
{
    // Sized up front so that positions[k] belongs to keys[k]; after a failure the entries beyond
    // the failing key are still default ones.
    positions.assign(keys.size(), PositionData());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::string where = keysFile + ":" + std::to_string(keys[k].lineNumber) + ": ";
        std::string text, why;
        if (!readInputFile(keys[k].path, kPositionFileCap, "a position file", text, &why)) {
            if (error != nullptr)
                *error = where + "cannot read position file '" + keys[k].path + "': " + why;
            return false;
        }
        std::istringstream in(text);
        if (!readPosition(in, unsigned(NUM_CONTROLS), positions[k])) {
            if (error != nullptr)
                *error = where + "position file '" + keys[k].path
                         + "' does not start with the seven camera numbers";
            return false;
        }
    }
    return true;
}

void PosedRange::setKeys(HeadlessScene& scene, const std::vector<KeyLine>& keys,
                         const std::vector<PositionData>& positions)
{
    // Starting from empty lists lets a second call replace the earlier keys instead of adding to
    // them.
    times_ = KeyTimes();
    controls_.assign(NUM_CONTROLS, std::vector<double>());
    camera_.assign(kCameraNumbers, std::vector<double>());
    const bool animating = ModelerApplication::instance()->isAnimating();
    ModelerApplication::instance()->setAnimating(false);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        times_.frames.push_back(keys[k].frame);
        times_.modes.push_back(keys[k].mode);
        // Without this, a control that one key's file leaves out would carry over the previous
        // key's value instead of the base's.
        scene.restoreState(base_);
        const std::vector<bool> walkWrote = scene.openPosition(positions[k]);   // with the draw after it
        for (const std::string& line : outOfRangeWarnings(positions[k], walkWrote))
            std::fprintf(stderr, "modeler-render: warning: '%s': %s\n", keys[k].path.c_str(), line.c_str());
        // Control values are taken from the scene after the open, so they include what the walk
        // script wrote, while the camera below comes from the file's own numbers.
        const ControlState key = scene.saveState();
        for (int i = 0; i < NUM_CONTROLS; ++i)
            controls_[std::size_t(i)].push_back(key.values[std::size_t(i)]);
        for (int n = 0; n < kCameraNumbers; ++n)
            camera_[std::size_t(n)].push_back(cameraNumber(positions[k].camera, n));
    }
    scene.restoreState(base_);
    ModelerApplication::instance()->setAnimating(animating);
}

void PosedRange::setWalkRange(HeadlessScene& scene, int first, int count)
{
    walkStarts_.clear();
    for (int i = 0; i < count; ++i) {
        // Each frame is played afresh from the base, so first 10 and count 3 store frames 10, 11
        // and 12 as draws 0, 1 and 2.
        scene.restoreState(base_);
        scene.playWalkTo(first + i);
        walkStarts_.push_back(scene.saveState());
    }
    scene.restoreState(base_);
}

ControlState PosedRange::startOf(int index) const
{
    // A walk range takes precedence: keys and turntable are then ignored, and index must lie below
    // the count given to setWalkRange(), as it is not checked here.
    if (!walkStarts_.empty())
        return walkStarts_[std::size_t(index)];
    // Whatever the keys and the turntable do not overwrite keeps its base value.
    ControlState state = base_;
    if (!times_.frames.empty()) {
        for (std::size_t i = 0; i < controls_.size(); ++i)
            state.values[i] = interpolateValue(times_, controls_[i], index);
        for (int n = 0; n < kCameraNumbers; ++n) {
            const std::vector<double>& keyed = camera_[std::size_t(n)];
            setCameraNumber(state.camera, n, isAngle(n) ? interpolateAngle(times_, keyed, index)
                                                        : interpolateValue(times_, keyed, index));
        }
    }
    // The turn comes after the blend, so it acts on the keyed camera; before it, the keys would
    // overwrite the turned numbers.
    if (turntableCount_ > 0)
        turnTurntable(state.camera, index, turntableCount_);
    return state;
}
