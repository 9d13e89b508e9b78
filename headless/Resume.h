// Resuming a range: which of its outputs are already complete on disk, and
// the clean-up of temporary files a killed run of the same outputs left.
#pragma once

#include "headless/RenderOptions.h"

#include <string>
#include <vector>

// Removes the temporaries AtomicFile made for these output paths (".name."
// and six random characters, next to the file a link points to) and nothing
// else. Returns how many were removed.
int removeLeftoverTemporaries(const std::vector<std::string>& outputs);

// By position in `paths`: true where a complete output of `kind` is there.
std::vector<bool> findCompleteOutputs(OutputKind kind, const std::vector<std::string>& paths, int width,
                                      int height);
