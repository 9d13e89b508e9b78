// PNG reader. libpng reports errors by longjmp; as in the writer, the frame
// that setjmp marks holds nothing with a destructor.
#include "headless/PngRead.h"

#include <csetjmp>
#include <cstdio>
#include <png.h>

namespace {

// Limits the area, not either side: 32768 x 8192 is exactly at the limit and still passes.
const long kMaxPixels = 16384L * 16384L;   // the renderer's largest picture

// Lives in readPng's frame, so the message and sizes outlast a longjmp back into decode. The pixel
// vector belongs to readPng's caller.
struct ReadState {
    std::string message;
    std::vector<unsigned char>* rgb = nullptr;
    int width = 0, height = 0;
};

// libpng requires that this never returns; the jump lands at the setjmp in decode. The text is
// copied first, since it may sit in a frame the jump discards.
void readError(png_structp png, png_const_charp message)
{
    static_cast<ReadState*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which prints to stderr; decoding goes on after a warning.
void readWarning(png_structp, png_const_charp)
{
}

bool decode(std::FILE* stream, ReadState& state)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, readError, readWarning);
    if (png == nullptr) {
        state.message = "cannot start the PNG decoder";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // A null info skips setjmp and leaves the message empty, hence the fallback text. libpng
    // errors raised further down come back here with readError's message stored.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (state.message.empty())
            state.message = "cannot start the PNG decoder";
        return false;
    }
    png_init_io(png, stream);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // The row reads below assume three bytes a pixel and a single pass, so other formats are
    // refused before the buffer is sized.
    if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB
        || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        state.message = "not an 8-bit RGB picture";
        return false;
    }
    if (long(width) * long(height) > kMaxPixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        state.message = "picture too large";
        return false;
    }
    state.width = int(width);
    state.height = int(height);
    const std::size_t rowBytes = std::size_t(width) * 3;
    // For height 4, file row 0 lands at offset 3 * rowBytes and row 3 at offset 0.
    state.rgb->assign(rowBytes * height, 0);
    // PNG rows run top to bottom; the capture's run bottom to top.
    for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(png, state.rgb->data() + std::size_t(height - 1 - y) * rowBytes, nullptr);
    png_read_end(png, nullptr);   // reads up to IEND, checking every checksum on the way
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool readPng(const char* path, int& width, int& height, std::vector<unsigned char>& rgb, std::string* error)
{
    std::FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) {
        if (error != nullptr)
            *error = "cannot open it";
        return false;
    }
    unsigned char signature[8];
    const bool isPng = std::fread(signature, 1, 8, stream) == 8 && png_sig_cmp(signature, 0, 8) == 0;
    ReadState state;
    state.rgb = &rgb;
    bool ok = false;
    if (!isPng) {
        state.message = "not a PNG file";
    } else {
        // The check consumed eight bytes, and decode has libpng read the signature itself.
        std::rewind(stream);
        ok = decode(stream, state);
    }
    std::fclose(stream);
    if (!ok) {
        if (error != nullptr)
            *error = state.message;
        return false;
    }
    // Set only on success; after a failure rgb may already be resized or partly filled.
    width = state.width;
    height = state.height;
    return true;
}
