// Checks and application of --set and the camera options. Numbers are read
// in the C locale and must be finite; a control's value must lie in its
// slider's range, which the message gives.
#include "render/PoseCommand.h"

#include "app/Controls.h"
#include "cli/OptionHints.h"
#include "cli/ToolChecks.h"
#include "app/ModelerApplication.h"
#include "view/Camera.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A whole finite number, nothing before or after it.
bool parseNumber(const std::string& text, double& value)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars does not accept a leading plus sign, so it is stepped over to let +5 read as 5.
    if (begin != end && *begin == '+')
        ++begin;
    const auto [stop, ec] = std::from_chars(begin, end, value);
    // The stop == end test refuses 80deg, where reading stops after 80. from_chars accepts inf and
    // nan, so these are left to isfinite.
    return begin != end && ec == std::errc() && stop == end && std::isfinite(value);
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The control a name or an index stands for; -1 for none.
int findControl(const ControlSpec* table, const std::string& name)
{
    // With at most two characters, testing the first and last covers the whole name, and stoi
    // cannot overflow. Both 7 and 07 mean index 7; 100 is looked up as a name.
    if (!name.empty() && name.size() <= 2 && std::isdigit(static_cast<unsigned char>(name[0]))
        && std::isdigit(static_cast<unsigned char>(name.back()))) {
        const int index = std::stoi(name);
        // An index past the table gives -1 here, without being tried as a name.
        return index < NUM_CONTROLS ? index : -1;
    }
    for (int i = 0; i < NUM_CONTROLS; ++i)
        if (lowerCase(table[i].name) == lowerCase(name))
            return i;
    return -1;
}

// "; did you mean 'Wave Left Arm'?" for a name one slip away from a
// control's (case ignored), else nothing.
std::string suggestion(const ControlSpec* table, const std::string& name)
{
    std::vector<std::string> names;
    for (int i = 0; i < NUM_CONTROLS; ++i)
        names.push_back(lowerCase(table[i].name));
    // Both sides are lowered before comparing, and the match is then traced back to the table so
    // that the message shows the control's own spelling. An empty result means nothing was near
    // enough.
    const std::string nearest = nearestOption(lowerCase(name), names);
    for (int i = 0; i < NUM_CONTROLS; ++i)
        if (!nearest.empty() && names[std::size_t(i)] == nearest)
            return std::string("; did you mean '") + table[i].name + "'?";
    return "";
}

// Checks the form, then the control, then the value, so the message tells of the first thing
// wrong. `set` is written only on success.
bool checkSet(const ControlSpec* table, const std::string& text, bool flight, std::pair<int, double>& set,
              std::string* error)
{
    // Splits at the first equals sign: a=b=c gives the name a and the value b=c, which cannot pass
    // as a number.
    const std::string::size_type equals = text.find('=');
    if (equals == std::string::npos)
        return fail(error, "--set: '" + text + "' is not NAME=VALUE, e.g. --set 'Wave Left Arm=80'");
    const std::string name = text.substr(0, equals), valueText = text.substr(equals + 1);
    if (name.empty())
        return fail(error, "--set: '" + text + "' names no control (a name as in docs/position-files.md, or an "
                           "index 0 to " + std::to_string(NUM_CONTROLS - 1) + ")");
    const int index = findControl(table, name);
    if (index < 0)
        return fail(error, "--set: no control is named '" + name + "'" + suggestion(table, name)
                           + " (a name as in --list-controls, case ignored, or an index 0 to "
                           + std::to_string(NUM_CONTROLS - 1) + ")");
    const ControlSpec& control = table[index];
    const std::string range = number(control.minimum) + " to " + number(control.maximum);
    // Refused before the value is looked at, so no number makes this control settable here.
    if (index == ANIMATE_WALK)
        return fail(error, "--set: \"" + std::string(control.name) + "\" is moved by --walk N, which plays the "
                           "walk frame by frame up to N");
    if (index == ANIMATE_FLY && !flight)
        return fail(error, "--set: \"" + std::string(control.name) + "\" sets where the flight starts, which "
                           "only runs while animating: give it with --fly FIRST --frames COUNT");
    double value = 0;
    if (!parseNumber(valueText, value))
        return fail(error, "--set: \"" + std::string(control.name) + "\" takes a number from " + range + ", not '"
                           + valueText + "'");
    // Both ends of the range are allowed. The limits are widened to double, so the typed value is
    // compared without first being rounded to float.
    if (!(value >= double(control.minimum) && value <= double(control.maximum)))
        return fail(error, "--set: \"" + std::string(control.name) + "\" " + valueText + " is out of range ("
                           + range + ")");
    set = {index, value};
    return true;
}

// One camera option: given at most once, a finite number that stays finite
// as the camera's float (degrees become radians).
bool checkCameraNumber(const char* option, const std::vector<std::string>& given, double toCamera, bool& has,
                       float& value, std::string* error)
{
    // An option not given succeeds with `has` false and leaves `value` as it was, so `value` may
    // be read only when `has` is true.
    has = !given.empty();
    if (!has)
        return true;
    if (given.size() > 1)
        return fail(error, std::string(option) + " is given " + std::to_string(given.size()) + " times; give it once");
    double number = 0;
    // Tested again after scaling and narrowing, because a number such as 1e300 is finite as a
    // double but not as a float.
    if (!parseNumber(given[0], number) || !std::isfinite(float(number * toCamera)))
        return fail(error, std::string(option) + ": '" + given[0] + "' is not a finite number"
                           + (toCamera != 1 ? " of degrees" : ""));
    value = float(number * toCamera);
    return true;
}

// Reads the three numbers from left to right, storing each as it passes; a failure on a later one
// leaves the earlier ones stored, so the point counts only when this returns true.
bool checkLookAt(PoseOptions& pose, std::string* error)
{
    pose.hasLookAt = !pose.lookAt.empty();
    if (!pose.hasLookAt)
        return true;
    if (pose.lookAt.size() > 1)
        return fail(error, "--look-at is given " + std::to_string(pose.lookAt.size()) + " times; give it once");
    const std::string& text = pose.lookAt[0];
    std::string::size_type start = 0;
    for (int k = 0; k < 3; ++k) {
        // The last number runs to the end of the text. For 0,0.6,0 the commas are at 1 and 5, so
        // the pieces start at 0, 2 and 6; a fourth number would leave a comma in the last piece,
        // which parseNumber refuses.
        const std::string::size_type comma = k < 2 ? text.find(',', start) : text.size();
        double number = 0;
        if (comma == std::string::npos || !parseNumber(text.substr(start, comma - start), number)
            || !std::isfinite(float(number)))
            return fail(error, "--look-at: '" + text + "' is not three finite numbers X,Y,Z, e.g. 0,0.6,0");
        pose.lookAtPoint[k] = float(number);
        start = comma + 1;
    }
    return true;
}

}  // namespace

// Turns the option texts into the numbers and flags that applyPoseOptions reads, so it must run,
// and return true, before that. Only `pose` receives results; no camera or control is moved here.
bool checkPoseOptions(PoseOptions& pose, bool flight, std::string* error)
{
    ControlSpec table[NUM_CONTROLS];
    const int walkMemory = lastWalkFrame;   // filling the table resets it
    fillControlTable(table);
    lastWalkFrame = walkMemory;
    // Emptied first so that checking the same pose again does not report its own earlier results
    // as set twice.
    pose.controls.clear();
    for (const std::string& text : pose.sets) {
        std::pair<int, double> set;
        if (!checkSet(table, text, flight, set, error))
            return false;
        // Compared by index, so a control given once by name and once by number is still found to
        // be a repeat.
        for (const auto& earlier : pose.controls)
            if (earlier.first == set.first)
                return fail(error, "--set: \"" + std::string(table[set.first].name) + "\" is set twice");
        // Kept in the order given, which is also the order they are applied in.
        pose.controls.push_back(set);
    }
    const double degToRad = kPiF / 180;
    // The chain stops at the first failure, leaving the flags of later options unset by this call,
    // so none of them may be relied on after false.
    return checkCameraNumber("--elevation", pose.elevationDeg, degToRad, pose.hasElevation, pose.elevationRad, error)
           && checkCameraNumber("--azimuth", pose.azimuthDeg, degToRad, pose.hasAzimuth, pose.azimuthRad, error)
           && checkCameraNumber("--dolly", pose.dolly, 1, pose.hasDolly, pose.dollyUnits, error)
           && checkCameraNumber("--twist", pose.twistDeg, degToRad, pose.hasTwist, pose.twistRad, error)
           && checkLookAt(pose, error);
}

// Makes no checks of its own and relies on checkPoseOptions having filled `pose`. Camera settings
// whose option was not given are left as they stand.
void applyPoseOptions(const PoseOptions& pose, Camera& camera)
{
    if (pose.hasElevation)
        camera.setElevation(pose.elevationRad);
    if (pose.hasAzimuth)
        camera.setAzimuth(pose.azimuthRad);
    if (pose.hasDolly)
        camera.setDolly(pose.dollyUnits);
    if (pose.hasTwist)
        camera.setTwist(pose.twistRad);
    if (pose.hasLookAt)
        camera.setLookAt(Vec3f(pose.lookAtPoint[0], pose.lookAtPoint[1], pose.lookAtPoint[2]));
    ModelerApplication* app = ModelerApplication::instance();
    // Indices and values are passed on without another range test, since checkSet has already held
    // them to the table and the slider's limits.
    for (const auto& set : pose.controls)
        app->setControlValue(set.first, set.second);
}
