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

// The size the frames of a sheet or video from frames on disk must have:
// --size when given, else the size most of the frames' headers give (the
// earliest frame's among equals), so that the odd one out is the one named.
// "like the other frames" or "given by --size" in `said`, for the messages.
void expectedFrameSize(const RenderOptions& options, const std::vector<std::string>& paths, int& width, int& height,
                       std::string& said);
