// Reading an image size given as "WIDTHxHEIGHT" on the batch tools' command
// lines (each tool words its own message from the result), or from a
// picture file's header.
#pragma once

#include <string>

enum class ImageSizeText {
    OK,
    NOT_WIDTH_X_HEIGHT,   // not two whole decimal numbers around one 'x' or 'X'
    OUT_OF_RANGE,         // a side below 1 or above the tool's limit
};

// Parses "WxH" (also "WXH"): digits only on each side, nothing around them.
// Width and height are set only when the result is OK.
ImageSizeText parseImageSize(const std::string& text, int maxSide, int& width, int& height);

// The size a PNG's or BMP's header gives, read without decoding the pixels
// (a regular file only). False when it cannot be read, is neither, or a
// side is below 1 or above `maxSide`.
bool readPictureSize(const std::string& path, int maxSide, int& width, int& height);
