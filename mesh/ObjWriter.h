// Wavefront OBJ files of a captured scene: `name.obj` with every primitive
// as its own object in model space, `name.mtl` beside it with one material
// per colour, and the ground's texture as `name-ground.png`.
#pragma once

#include "mesh/CapturedScene.h"

#include <string>

// The names of the two files written beside `objPath`.
std::string materialPathFor(const std::string& objPath);
std::string texturePathFor(const std::string& objPath);

// The OBJ's text and its materials' text for `scene`, as writeObj writes them.
struct ObjTexts {
    std::string obj, mtl;
};
ObjTexts objTexts(const CapturedScene& scene, const std::string& objPath);

// Writes the texture, the materials and the OBJ as one set: each is
// complete under a temporary name before any replaces a file. False, with
// `error` saying why (naming the companion file when it is one of those),
// if any fails; only the temporaries are then removed, so an earlier set
// under these names stays whole.
bool writeObj(const CapturedScene& scene, const std::string& objPath, std::string* error);
