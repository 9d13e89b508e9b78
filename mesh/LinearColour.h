// glTF colour factors and OBJ's Kd are read as linear light; the modeler's
// colours are screen values. Undoing the sRGB transfer function makes a
// viewer that encodes its output for the screen show the modeler's colour.
#pragma once

// 0.5 becomes 0.214; 0 and 1 stay. Values above 1 follow the same curve.
double linearFromScreen(double value);
