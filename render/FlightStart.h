// Where a flight range starts playing: the frame the Fly slider stands at
// once the position file and --set are applied. The flight plays forward
// from there, one frame a draw, so --fly FIRST must not come before it.
#pragma once

#include "io/PositionFile.h"
#include "ranges/PoseOptions.h"

#include <string>

// The Fly slider's value after `position` (when `hasPosition`) and the
// pose's --set: the last value either gives, else the start-up 0.
// `from` names where it came from, for messages.
double flySliderValue(const PositionData* position, const PoseOptions& pose, std::string* from);

// The whole frame the flight starts playing at, into `start`. False, with
// a message naming where the flight starts and ends, when the slider stands
// outside the flight or after `first`.
bool checkFlightStart(double sliderValue, const std::string& from, int first, int* start, std::string* error);
