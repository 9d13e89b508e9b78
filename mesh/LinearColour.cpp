// The sRGB decoding curve.
#include "mesh/LinearColour.h"

#include <cmath>

double linearFromScreen(double value)
{
    // Written as a negated test so NaN lands here and gives 0.
    if (!(value > 0.04045))
        return value > 0 ? value / 12.92 : 0;
    return std::pow((value + 0.055) / 1.055, 2.4);
}
