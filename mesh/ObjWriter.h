// Wavefront OBJ files of a captured scene: `name.obj` with every primitive
// as its own object in model space, `name.mtl` beside it with one material
// per colour, and the ground's texture as `name-ground.png`.
#pragma once

#include "mesh/CapturedScene.h"

#include <string>

// The names of the two files written beside `objPath`.
std::string materialPathFor(const std::string& objPath);
std::string texturePathFor(const std::string& objPath);

// Writes the texture, the materials, then the OBJ, each through a temporary
// file. False, with `error` saying why, if any of them fails; the ones this
// call already wrote are then removed, so a failed save leaves none of its files.
bool writeObj(const CapturedScene& scene, const std::string& objPath, std::string* error);
