// The headless renderer's work for checked options: read the position file,
// check where the outputs go, set up the modeler's start-up scene, draw and
// write. Nothing is written when an input or an output folder is wrong.
#pragma once

#include "ranges/RenderOptions.h"

// Exit status of the program.
enum RenderStatus { RENDER_OK = 0, RENDER_FAILED = 1, RENDER_USAGE = 2 };

// `options` must have passed checkOptions. Prints one message on standard
// error for a failure.
RenderStatus runRenderTool(const RenderOptions& options);
