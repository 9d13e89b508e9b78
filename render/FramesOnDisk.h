// Frames a range wrote to disk, read back for a contact sheet or a video:
// BMP or PNG by the pattern's extension.
#pragma once

#include "ranges/RenderOptions.h"

#include <string>
#include <vector>

// Reads one frame into `rgb` in the capture layout (bottom row first).
// False, with `error` saying why, when it is missing or unreadable.
bool readFrameFile(OutputKind kind, const std::string& path, int& width, int& height, std::vector<unsigned char>& rgb,
                   std::string* error);
