// The turntable: the camera once round its look-at point in even steps,
// keeping its elevation, distance and twist.
#pragma once

#include "io/PositionFile.h"

// Turns `camera` by draw `index` of a turn of `count` draws: its azimuth
// grows by index / count of a turn, so draw 0 is the camera itself and
// draw `count` would be it again.
void turnTurntable(CameraPose& camera, int index, int count);
