// One ray traced picture across many machines: each shard traces every
// N-th band of rows (kBandRows high, from the top) and writes them to a part
// file beside the picture, "OUT.partIofN"; the join checks that the N parts
// are all there and of the same run, and writes the picture, byte for byte
// the one a single process makes.
//
// A part is a short text header, then its bands' rows as 8-bit RGB, top to
// bottom:
//   modeler-raytrace picture part 1
//   size W H bands R shard I of N run FINGERPRINT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PicturePart {
    int width = 0, height = 0;
    int index = 0, count = 1;     // shard I of N
    std::string run;              // what the picture is made of: parts of other runs are refused
};

// "OUT.partIofN".
std::string partPath(const std::string& output, int index, int count);

// A fingerprint of a run: the bytes of its input files and the text of the
// settings that decide its pixels, hashed (FNV-1a, 64 bits, in hex). Empty,
// with `error`, when an input cannot be read.
std::string runFingerprint(const std::vector<std::string>& inputFiles, const std::string& settings,
                           std::string* error);

// Writes the part's bands of `image` (the whole picture, rows bottom to
// top, as the tracer fills it) to partPath(output, ...), atomically.
bool writePicturePart(const std::string& output, const PicturePart& part, const std::uint8_t* image,
                      std::string* error);

// Reads every part of `output` on disk, checks that they make one whole
// picture (the N parts of one run, each once, whole), and writes the
// picture as PNG or BMP by its extension. False, with `error` naming the
// missing or foreign part, and nothing written otherwise.
bool joinPictureParts(const std::string& output, std::string* error);
