// Where the modeler reads its ground texture: Textures/grass.bmp in the
// working folder, as always; when that folder has none, the copy in the
// installed data folder, so the installed modeler started from any folder
// still shows its grass.
#pragma once

#include <string>

// The path to load: the working folder's Textures/grass.bmp when it is a
// file there, else the installed data folder's (beside the executable's
// bin/, then under the configured prefix) when that is, else the working
// folder's path anyway, whose load then fails with "Texture not loaded.".
std::string modelerGroundTexture(const std::string& executableFolder);
