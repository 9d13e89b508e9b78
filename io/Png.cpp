// PNG writer, reader and in-memory encoder. libpng reports errors by
// longjmp; this file keeps that inside each function and turns it into a
// false result. The frame that setjmp marks holds nothing with a destructor.
#include "io/Png.h"

#include "io/AtomicFile.h"
#include "io/InputFile.h"

#include <csetjmp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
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

// The encoder writes through the durable save, whose failure keeps the
// system's reason ("write failed: No space left on device"), where libpng's
// own writer says only "Write Error".
void writeToSave(png_structp png, png_bytep data, png_size_t length)
{
    AtomicFile* out = static_cast<AtomicFile*>(png_get_io_ptr(png));
    if (!out->write(data, length))
        pngError(png, out->error().c_str());
}

void flushNothing(png_structp)
{
}

// The encoder's steps, each in a frame of its own holding nothing with a
// destructor, as setjmp requires; after a failure the caller destroys the
// write struct.
bool startEncoder(AtomicFile& out, int width, int height, int colorType, PngErrorState& state,
                  png_structp& png, png_infop& info)
{
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
    if (png == nullptr) {
        state.message = "cannot start the PNG encoder";
        return false;
    }
    info = png_create_info_struct(png);
    if (info == nullptr) {
        state.message = "cannot start the PNG encoder";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        if (state.message.empty())
            state.message = "cannot start the PNG encoder";
        return false;
    }
    png_set_write_fn(png, &out, writeToSave, flushNothing);
    // Speed over size: the frames of a flight are written about as fast as
    // they are drawn. On our renders the fastest zlib level without row
    // filters takes a fifth of the default's time for files 7% larger
    // (row filters cost time and, with the black background, gain nothing).
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    return true;
}

bool encodeRows(png_structp png, png_bytepp rows, png_uint_32 count)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_write_rows(png, rows, count);
    return true;
}

bool endEncoder(png_structp png)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

struct PngRowWriter::State {
    AtomicFile out;
    PngErrorState error;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int height = 0, rowsWritten = 0;
    bool failed = false;

    ~State()
    {
        if (png != nullptr)
            png_destroy_write_struct(&png, &info);
    }
    void fail(const std::string& message)
    {
        if (!failed && error.message.empty())
            error.message = message;
        failed = true;
    }
};

PngRowWriter::PngRowWriter() = default;
PngRowWriter::~PngRowWriter() = default;

bool PngRowWriter::open(const char* path, int width, int height, std::string* error, bool alpha)
{
    state_.reset(new State);
    State& s = *state_;
    if (width <= 0 || height <= 0)
        s.fail("empty image");
    else if (!s.out.open(path))
        s.fail(s.out.error());
    else if (!startEncoder(s.out, width, height, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                           s.error, s.png, s.info))
        s.fail(s.error.message);
    s.height = height;
    if (s.failed) {
        if (error != nullptr)
            *error = s.error.message;
        s.out.abandon();
        return false;
    }
    return true;
}

bool PngRowWriter::write(const unsigned char* const* rows, int count)
{
    if (!state_ || state_->failed || state_->png == nullptr)
        return false;
    State& s = *state_;
    if (count < 0 || count > s.height - s.rowsWritten) {
        s.fail("more rows than the picture has");
        return false;
    }
    if (!encodeRows(s.png, const_cast<png_bytepp>(rows), png_uint_32(count))) {
        s.fail(s.error.message);
        return false;
    }
    s.rowsWritten += count;
    return true;
}

bool PngRowWriter::finish(std::string* error)
{
    if (!state_) {
        if (error != nullptr)
            *error = "no file was started";
        return false;
    }
    State& s = *state_;
    if (!s.failed && s.rowsWritten != s.height)
        s.fail("rows are missing");
    if (!s.failed && !endEncoder(s.png))
        s.fail(s.error.message);
    if (!s.failed && !s.out.commit())
        s.fail(s.out.error());
    if (s.failed) {
        s.out.abandon();
        if (error != nullptr)
            *error = s.error.message;
        return false;
    }
    return true;
}

bool writePng(const char* path, int width, int height, const unsigned char* rgb, std::string* error)
{
    PngRowWriter writer;
    if (!writer.open(path, width, height, error))
        return false;
    // PNG rows run top to bottom; the capture's run bottom to top.
    std::vector<const unsigned char*> rows(static_cast<std::size_t>(height));
    const std::size_t rowBytes = std::size_t(width) * 3;
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] = rgb + std::size_t(height - 1 - y) * rowBytes;
    writer.write(rows.data(), height);
    return writer.finish(error);
}

bool writePngWithAlpha(const char* path, int width, int height, const unsigned char* rgb,
                       const unsigned char* alpha, std::string* error)
{
    PngRowWriter writer;
    if (!writer.open(path, width, height, error, true))
        return false;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    std::vector<unsigned char> rgba(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgba[4 * i] = rgb[3 * i];
        rgba[4 * i + 1] = rgb[3 * i + 1];
        rgba[4 * i + 2] = rgb[3 * i + 2];
        rgba[4 * i + 3] = alpha[i];
    }
    // PNG rows run top to bottom; the capture's run bottom to top.
    std::vector<const unsigned char*> rows(static_cast<std::size_t>(height));
    const std::size_t rowBytes = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] = rgba.data() + std::size_t(height - 1 - y) * rowBytes;
    writer.write(rows.data(), height);
    return writer.finish(error);
}

// Reading.

namespace {

const long kMaxPixels = 16384L * 16384L;   // the renderer's largest picture

// The message slot is the writer's, so both use the same error handlers.
struct ReadState : PngErrorState {
    std::vector<unsigned char>* rgb = nullptr;
    long long fileSize = 0;
    int width = 0, height = 0;
};

// Deflate's best case is about 1032 bytes out for one in; the headers, the
// row filters and the zlib wrapper only lower what a file can hold.
const long long kMostInflatedPerByte = 1032;

bool decode(std::FILE* stream, ReadState& state)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, static_cast<PngErrorState*>(&state),
                                             pngError, pngWarning);
    if (png == nullptr) {
        state.message = "cannot start the PNG decoder";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        state.message = "cannot start the PNG decoder";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (state.message.empty())
            state.message = "cannot start the PNG decoder";
        return false;
    }
    png_init_io(png, stream);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    if (png_get_bit_depth(png, info) != 8
        || (colorType != PNG_COLOR_TYPE_RGB && colorType != PNG_COLOR_TYPE_RGB_ALPHA)
        || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        state.message = "not an 8-bit RGB or RGBA picture";
        return false;
    }
    if (colorType == PNG_COLOR_TYPE_RGB_ALPHA)
        png_set_strip_alpha(png);   // a transparent frame's colours, as drawn
    png_read_update_info(png, info);
    if (long(width) * long(height) > kMaxPixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        state.message = "picture too large";
        return false;
    }
    const long long declared = (long long)png_get_rowbytes(png, info) * (long long)height;
    if (declared > kMostInflatedPerByte * state.fileSize) {
        png_destroy_read_struct(&png, &info, nullptr);
        state.message = "it declares " + std::to_string(width) + " x " + std::to_string(height)
                        + " pixels, more than its " + std::to_string(state.fileSize) + " bytes can hold";
        return false;
    }
    state.width = int(width);
    state.height = int(height);
    const std::size_t rowBytes = std::size_t(width) * 3;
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
    long long size = 0;
    std::string why;
    std::FILE* stream = openInputFile(path, &size, &why);
    if (stream == nullptr) {
        if (error != nullptr)
            *error = "cannot open it: " + why;
        return false;
    }
    const bool ok = readPngFrom(stream, size, width, height, rgb, error);
    std::fclose(stream);
    return ok;
}

bool readPngFrom(std::FILE* stream, long long fileSize, int& width, int& height, std::vector<unsigned char>& rgb,
                 std::string* error)
{
    unsigned char signature[8];
    const bool isPng = std::fread(signature, 1, 8, stream) == 8 && png_sig_cmp(signature, 0, 8) == 0;
    ReadState state;
    state.rgb = &rgb;
    state.fileSize = fileSize;
    bool ok = false;
    if (!isPng) {
        state.message = "not a PNG file";
    } else {
        std::rewind(stream);
        ok = decode(stream, state);
    }
    if (!ok) {
        // libpng's reader says only "Read Error" when the file ends early.
        if (error != nullptr)
            *error = state.message == "Read Error" ? "cut short: the file ends before the picture does" : state.message;
        return false;
    }
    width = state.width;
    height = state.height;
    return true;
}

// Encoding into memory, through libpng's simplified writer.

namespace {

// The last picture encoded and its PNG; used only by encodePng, under its lock.
struct LastEncoded {
    std::mutex lock;
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    std::vector<unsigned char> png;
};
LastEncoded lastEncoded;

}  // namespace

std::vector<unsigned char> encodePng(int width, int height, const std::vector<unsigned char>& rgb)
{
    std::vector<unsigned char> bytes;
    if (width <= 0 || height <= 0 || rgb.size() != std::size_t(width) * std::size_t(height) * 3)
        return bytes;
    {
        std::lock_guard<std::mutex> hold(lastEncoded.lock);
        if (width == lastEncoded.width && height == lastEncoded.height && rgb == lastEncoded.rgb)
            return lastEncoded.png;
    }
    png_image image = {};   // libpng's simplified API: no setjmp needed
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, rgb.data(), width * 3, nullptr))
        return bytes;
    bytes.resize(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), width * 3, nullptr)) {
        bytes.clear();
        return bytes;
    }
    bytes.resize(size);
    std::lock_guard<std::mutex> hold(lastEncoded.lock);
    lastEncoded.width = width;
    lastEncoded.height = height;
    lastEncoded.rgb = rgb;
    lastEncoded.png = bytes;
    return bytes;
}
