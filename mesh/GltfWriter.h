// glTF 2.0 files of a captured scene, built as a tinygltf model and written
// through a temporary file: `.glb` (binary) or `.gltf` (JSON with the buffer
// and the ground texture embedded as data URIs). Either is one file.
#pragma once

#include "mesh/CapturedScene.h"

#include <string>

// True when the whole file was written; otherwise `error` says why and any
// earlier file at `path` is untouched.
bool writeGltf(const CapturedScene& scene, const std::string& path, bool binary, std::string* error);

// True when the file at `path` loads whole as glTF (`binary`: a .glb), with
// its buffers and images: how a resumed range tells a finished frame.
bool gltfFileLoads(const std::string& path, bool binary);
