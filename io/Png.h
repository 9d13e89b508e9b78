// 8-bit RGB PNG pictures through libpng: files written under a temporary
// name and moved into place only when complete (like every save of the
// modeler), files read back, and pictures encoded in memory for the mesh
// files that carry their texture.
#pragma once

#include <memory>
#include <string>
#include <vector>

// Writes `rgb` (width x height RGB triplets, rows tightly packed, bottom row
// first: the capture layout) as a PNG whose top row is the caller's last row.
// True when the whole file was written; otherwise `error` (if given) says why
// and any earlier file at `path` is untouched.
bool writePng(const char* path, int width, int height, const unsigned char* rgb,
              std::string* error = nullptr);

// A PNG file written a few rows at a time, top row first, through the same
// safe save, for pictures whose rows are finished band after band (the ray
// tracer's tiles): the encoding then overlaps the rest of the work. The
// file's bytes are those writePng gives for the same picture.
class PngRowWriter {
public:
    PngRowWriter();
    ~PngRowWriter();   // an unfinished file is abandoned, the target untouched
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;

    // Starts the file and writes its header; false, with `error` (if given)
    // saying why, when the size is empty or the file cannot be created.
    // With `alpha` the rows hold RGBA quadruplets and the PNG has alpha.
    bool open(const char* path, int width, int height, std::string* error = nullptr, bool alpha = false);
    // Encodes the next `count` rows, top to bottom, each width RGB triplets
    // (RGBA with alpha).
    // A failure is remembered and makes finish() fail.
    bool write(const unsigned char* const* rows, int count);
    // After every row: ends the encoding and commits the save. False, with
    // `error` saying why and nothing left at `path` but what was there, when
    // any step failed or rows are missing.
    bool finish(std::string* error = nullptr);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// As writePng, with `alpha` (one byte a pixel, same layout) as an RGBA PNG's alpha.
bool writePngWithAlpha(const char* path, int width, int height, const unsigned char* rgb,
                       const unsigned char* alpha, std::string* error = nullptr);

// Decodes the whole file into `rgb` in the capture layout (rows tightly
// packed, bottom row first), the layout writePng takes. False, with `error`
// saying why, when the file cannot be opened, is not a PNG, is cut short or
// corrupt (a bad checksum or compressed stream), or is not 8-bit RGB or
// RGBA (whose alpha is dropped: the colours as drawn).
// It is refused before any pixel memory is taken when it declares more
// pixels than a file of its length can hold (deflate packs at most about
// 1032 bytes into one).
bool readPng(const char* path, int& width, int& height, std::vector<unsigned char>& rgb,
             std::string* error = nullptr);
// The same from a file opened for reading, at its start, `fileSize` bytes long.
bool readPngFrom(std::FILE* stream, long long fileSize, int& width, int& height, std::vector<unsigned char>& rgb,
                 std::string* error = nullptr);

// A picture encoded as PNG in memory, for files that carry their texture
// inside them (glTF) or beside them (OBJ).
// `rgb`: width x height RGB triplets, top row first. Empty on failure.
// The last picture and its PNG are kept (behind a lock, so threads may call
// this at once): every frame of a range carries the same ground texture, and
// compressing it is most of a frame's export time.
std::vector<unsigned char> encodePng(int width, int height, const std::vector<unsigned char>& rgb);
