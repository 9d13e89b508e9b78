// Reader of the ".ray" scene files the modeler exports. Any departure from
// the language gives one message "FILE:LINE:COLUMN: expected X, found Y"
// and leaves the scene empty; nothing here throws or allocates more than
// the text's own size calls for.
#pragma once

#include "raytrace/Scene.h"

#include <cstddef>
#include <string>

// Most shapes and polymesh points one file may hold (each takes memory far
// beyond its text, so the text's size alone is not a bound worth having).
const std::size_t kMaxSceneShapes = 4000000;
const std::size_t kMaxMeshPoints = 4000000;

// Reads a scene from `text`; `name` is the file name used in messages.
bool readSceneText(const char* text, std::size_t size, const std::string& name, Scene& scene,
                   std::string* error);

// Reads the file at `path`. A file that cannot be read gives "FILE: cannot
// read: REASON".
bool readSceneFile(const std::string& path, Scene& scene, std::string* error);
