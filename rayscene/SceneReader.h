// Reader of ".ray" scene files: the whole language of both lineages (the
// "SBT-raytracer" header of public scenes and the modeler's "Qel-raytracer").
// Any departure from the language gives one message "FILE:LINE:COLUMN:
// expected X, found Y" (a picture that cannot be used names the texture)
// and leaves the scene empty; unknown fields give warnings and are skipped.
// Nothing here throws.
//
// Memory is bounded by the text: reading a scene file and tracing it
// (hierarchy included) needs at most 16 times the file's size plus 32 MB,
// besides the picture itself (3 bytes a pixel and its encoding). The
// tightest case is a polymesh face, 8 bytes of text at the least, which
// takes 16 bytes in the scene (three point numbers and the mesh's look, see
// TriangleSet.h) and at most 116 in the hierarchy; faces that short can only
// name points 0 to 9, so most repeat one of 120 triangles, which the
// hierarchy keeps in leaves of four or more. Primitives can be written in
// five bytes ("box{}"), far less than a primitive takes (two matrices):
// one equal to any of the last few (same kind, size, matrix and material)
// is left out, since it draws nothing new, and one that differs needs a
// transform of its own, some 25 bytes of text. Equal materials are kept
// once. The file's text is let go before the hierarchy is built.
#pragma once

#include "raytrace/Scene.h"
#include "rayscene/SceneBuilder.h"

#include <cstddef>
#include <string>
#include <vector>

// Most shapes and polymesh points one file may hold: shapes and points are
// numbered in 32 bits, and the limits keep the time to build the hierarchy
// in bounds.
const std::size_t kMaxSceneShapes = 4000000;
const std::size_t kMaxMeshPoints = 4000000;

// Reads a scene from `text`; `name` is the file name used in messages and
// the place texture names start from. Warnings, when asked for, are added
// to `warnings`.
bool readSceneText(const char* text, std::size_t size, const std::string& name, Scene& scene,
                   std::string* error, std::vector<std::string>* warnings = nullptr,
                   const ReadOptions& options = ReadOptions());

// Reads the file at `path`. A file that cannot be read gives "FILE: cannot
// read: REASON".
bool readSceneFile(const std::string& path, Scene& scene, std::string* error);

// Reads several files as one scene: the shapes and lights of all, the
// ambient lights of all added up (none anywhere: white when the first file
// is in the modeler's dialect, black otherwise), the camera of the first
// file that has one.
bool readSceneFiles(const std::vector<std::string>& paths, const ReadOptions& options, Scene& scene,
                    std::string* error, std::vector<std::string>* warnings);
