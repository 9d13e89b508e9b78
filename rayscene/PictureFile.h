// Pictures named by a scene's map("file") colours: where the name leads and
// whether a scene may go there, and the picture itself. Scenes come from
// strangers, so by default a name may only lead to a file inside the scene
// file's folder once ".." and links are followed; `allowAnyPath` lifts that.
#pragma once

#include "raytrace/Scene.h"

#include <string>

// The file `name` (from the scene file `sceneFile`) names: relative names
// start from the scene file's folder. False, with `why` saying so, when the
// file cannot be found or the rule above refuses it.
bool resolvePicturePath(const std::string& sceneFile, const std::string& name, bool allowAnyPath,
                        std::string& path, std::string* why);

// Reads a 24-bit BMP or 8-bit RGB PNG into `texture` (bottom row first).
// False, with `why`, when it cannot be read or is neither.
bool readPicture(const std::string& path, Texture& texture, std::string* why);
