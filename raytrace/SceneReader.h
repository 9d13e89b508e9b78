// Reader of the ".ray" scene files the modeler exports. Any departure from
// the language gives one message "FILE:LINE:COLUMN: expected X, found Y"
// and leaves the scene empty; nothing here throws.
//
// Memory is bounded by the text: reading a scene file and tracing it
// (hierarchy included) needs at most 16 times the file's size plus 32 MB,
// besides the picture itself (3 bytes a pixel and its encoding). The
// tightest case is a polymesh face, 8 bytes of text at the least, which
// takes 16 bytes in the scene (three point numbers and the mesh's look, see
// TriangleSet.h) and at most 116 in the hierarchy; faces that short can only
// name points 0 to 9, so most repeat one of 120 triangles, which the
// hierarchy keeps in leaves of four or more. The file's text is let go
// before the hierarchy is built.
#pragma once

#include "raytrace/Scene.h"

#include <cstddef>
#include <string>

// Most shapes and polymesh points one file may hold: shapes and points are
// numbered in 32 bits, and the limits keep the time to build the hierarchy
// in bounds.
const std::size_t kMaxSceneShapes = 4000000;
const std::size_t kMaxMeshPoints = 4000000;

// Reads a scene from `text`; `name` is the file name used in messages.
bool readSceneText(const char* text, std::size_t size, const std::string& name, Scene& scene,
                   std::string* error);

// Reads the file at `path`. A file that cannot be read gives "FILE: cannot
// read: REASON".
bool readSceneFile(const std::string& path, Scene& scene, std::string* error);
