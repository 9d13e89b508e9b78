// Plain values shared by the GL drawing and the GL-free planning of the
// tools: the render modes and tessellation qualities a draw is asked for,
// and the single-precision pi the camera's angles are reckoned in. No GL
// here, so the planning can include it without the drawing.
#pragma once

// Both have int as their underlying type, so any int is a value of them:
// applyRenderMode and tessellationCount tolerate values outside the lists.
enum RenderMode : int { NORMAL = 1, WIREFRAME = 2, FLAT_SHADED = 3 };
enum Quality : int { HIGH = 0, MEDIUM = 1, LOW = 2, POOR = 3 };

// Single-precision pi and the values formed from it, as doubles.
const double kPiF = 3.1415927410125732;
const double kTwoPiF = 6.2831854820251465;
