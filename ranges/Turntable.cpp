// Turntable steps. The turn is formed in double precision from the index
// each time, so no rounding piles up over a long turn.
#include "ranges/Turntable.h"

#include "base/DrawChoices.h"

#include <cmath>

void turnTurntable(CameraPose& camera, int index, int count)
{
    const double turnRad = std::fmod(kTwoPiF * index / count, kTwoPiF);
    camera.azimuth = float(double(camera.azimuth) + turnRad);
}
