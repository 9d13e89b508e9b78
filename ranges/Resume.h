// Resuming a range: the clean-up of temporary files a killed run of the
// same outputs left. Which outputs are complete is for the output checks
// of the tool that reads them.
#pragma once

#include "ranges/RenderOptions.h"

#include <string>
#include <vector>

// Removes the temporaries AtomicFile made for these output paths (".name."
// and six random characters, next to the file a link points to) and nothing
// else. Returns how many were removed.
int removeLeftoverTemporaries(const std::vector<std::string>& outputs);
