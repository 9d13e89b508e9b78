// glTF 2.0 files of captured scenes, built as a tinygltf model and written
// through a temporary file: `.glb` (binary) or `.gltf` (JSON with the buffer
// and the ground texture embedded as data URIs). Either is one file.
#pragma once

#include "mesh/CapturedScene.h"

#include <string>

class MeshAnimation;

// True when the whole file was written; otherwise `error` says why and any
// earlier file at `path` is untouched.
bool writeGltf(const CapturedScene& scene, const std::string& path, bool binary, std::string* error);

// One file for a whole range: frame k is the animation at time k / fps.
// False, with `error` saying why, when the frame times do not fit 32-bit
// floats in strictly increasing order or the file cannot be written.
bool writeAnimatedGltf(const MeshAnimation& animation, double fps, const std::string& path, bool binary,
                       std::string* error);

// The time stored for frame k at `fps`: the largest 32-bit float not after
// k / fps, so that a viewer evaluating at k / fps (in single or double
// precision) is at or just past key k, never just before it.
float frameKeyTime(int frame, double fps);

// True when the file at `path` loads whole as glTF (`binary`: a .glb), with
// its buffers and images: how a resumed range tells a finished frame.
bool gltfFileLoads(const std::string& path, bool binary);
