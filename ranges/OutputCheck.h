// Whether an output file on disk is whole: a picture decodes at the run's
// size, a text file parses. A resumed range keeps such files and redraws
// the rest; one check per output kind.
#pragma once

#include "ranges/FrameContents.h"
#include "ranges/RenderOptions.h"

#include <string>
#include <vector>

// True when `path` holds a complete output of `kind` (for pictures, of
// width x height; for a .ray or an OBJ, holding what `contents` counts).
// Any file that cannot be read counts as not complete.
bool isCompleteOutput(OutputKind kind, const std::string& path, int width, int height,
                      const FrameContents& contents);

// One check per kind; a new output kind adds its own here and a case in
// isCompleteOutput.
bool isCompleteBmp(const std::string& path, int width, int height);
bool isCompletePng(const std::string& path, int width, int height);
bool isCompleteRay(const std::string& path, const FrameContents& contents);
bool isCompletePos(const std::string& path, int controls);
bool isCompleteMesh(OutputKind kind, const std::string& path, const FrameContents& contents);

// By position in `paths`: true where a complete output of `kind` is there.
std::vector<bool> findCompleteOutputs(OutputKind kind, const std::vector<std::string>& paths, int width,
                                      int height, const FrameContents& contents);
