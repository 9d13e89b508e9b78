// PNG writer. libpng reports errors by longjmp; this file keeps that inside
// writePng and turns it into a false result.
#include "headless/PngFile.h"

#include "io/AtomicFile.h"

#include <csetjmp>
#include <png.h>
#include <vector>

namespace {

struct PngErrorState {
    std::string message;
};

void pngError(png_structp png, png_const_charp message)
{
    static_cast<PngErrorState*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp)
{
}

// The encoding half, kept apart so that nothing with a destructor lives in
// the frame that setjmp marks.
bool encode(std::FILE* stream, int width, int height, int colorType, png_bytepp rows, PngErrorState& state)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
    if (png == nullptr) {
        state.message = "cannot start the PNG encoder";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (state.message.empty())
            state.message = "cannot start the PNG encoder";
        return false;
    }
    png_init_io(png, stream);
    // Speed over size: the frames of a flight are written about as fast as
    // they are drawn. On our renders the fastest zlib level without row
    // filters takes a fifth of the default's time for files 7% larger
    // (row filters cost time and, with the black background, gain nothing).
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Writes rows (top first) of `colorType` through a temporary file.
bool writeRows(const char* path, int width, int height, int colorType, std::vector<png_bytep>& rows,
               std::string* error)
{
    AtomicFile out;
    if (!out.open(path)) {
        if (error != nullptr)
            *error = out.error();
        return false;
    }
    PngErrorState state;
    if (!encode(out.stream(), width, height, colorType, rows.data(), state)) {
        out.abandon();
        if (error != nullptr)
            *error = state.message;
        return false;
    }
    if (!out.commit()) {
        if (error != nullptr)
            *error = out.error();
        return false;
    }
    return true;
}

}  // namespace

bool writePng(const char* path, int width, int height, const unsigned char* rgb, std::string* error)
{
    if (width <= 0 || height <= 0) {
        if (error != nullptr)
            *error = "empty image";
        return false;
    }
    // PNG rows run top to bottom; the capture's run bottom to top.
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    const std::size_t rowBytes = std::size_t(width) * 3;
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] = const_cast<png_bytep>(rgb + std::size_t(height - 1 - y) * rowBytes);
    return writeRows(path, width, height, PNG_COLOR_TYPE_RGB, rows, error);
}

bool writePngWithAlpha(const char* path, int width, int height, const unsigned char* rgb,
                       const unsigned char* alpha, std::string* error)
{
    if (width <= 0 || height <= 0) {
        if (error != nullptr)
            *error = "empty image";
        return false;
    }
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    std::vector<unsigned char> rgba(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgba[4 * i] = rgb[3 * i];
        rgba[4 * i + 1] = rgb[3 * i + 1];
        rgba[4 * i + 2] = rgb[3 * i + 2];
        rgba[4 * i + 3] = alpha[i];
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    const std::size_t rowBytes = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] = rgba.data() + std::size_t(height - 1 - y) * rowBytes;
    return writeRows(path, width, height, PNG_COLOR_TYPE_RGB_ALPHA, rows, error);
}
