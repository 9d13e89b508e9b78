// Contact sheet layout, tile copies and frame-number labels.
#include "ranges/ContactSheet.h"

#include "io/Png.h"

#include <cmath>
#include <cstring>
#include <sys/mman.h>

namespace {

const unsigned char kBackground = 40;   // dark grey between tiles
const std::size_t kMaxBytes = std::size_t(1) << 31;   // 2 GiB: far beyond any useful sheet

// Digits 0 to 9 in a 3 x 5 pixel font, one row per entry, top row first,
// the highest of the three bits the leftmost pixel.
const unsigned char kDigitRows[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

}  // namespace

ContactSheet::~ContactSheet()
{
    if (pixels_ != nullptr)
        munmap(pixels_, bytes_);
}

bool ContactSheet::layout(int tiles, int tileWidth, int tileHeight)
{
    if (tiles <= 0 || tileWidth <= 0 || tileHeight <= 0)
        return false;
    tileWidth_ = tileWidth;
    tileHeight_ = tileHeight;
    columns_ = int(std::ceil(std::sqrt(double(tiles))));
    rows_ = (tiles + columns_ - 1) / columns_;
    width_ = kGap + columns_ * (tileWidth + kGap);
    height_ = kGap + rows_ * (tileHeight + kGap);
    bytes_ = std::size_t(width_) * std::size_t(height_) * 3;
    return bytes_ <= kMaxBytes;
}

bool ContactSheet::fits(int tiles, int tileWidth, int tileHeight)
{
    ContactSheet probe;
    return probe.layout(tiles, tileWidth, tileHeight);
}

bool ContactSheet::init(int tiles, int tileWidth, int tileHeight)
{
    if (!layout(tiles, tileWidth, tileHeight))
        return false;
    void* memory = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return false;
    pixels_ = static_cast<unsigned char*>(memory);
    std::memset(pixels_, kBackground, bytes_);
    return true;
}

// Fills a rectangle given in top-down coordinates with one grey level.
void ContactSheet::fillTopDown(int x, int y, int w, int h, unsigned char value)
{
    for (int row = y; row < y + h; ++row) {
        unsigned char* line = pixels_ + (std::size_t(height_ - 1 - row) * width_ + x) * 3;
        std::memset(line, value, std::size_t(w) * 3);
    }
}

void ContactSheet::drawLabel(int left, int top, int number)
{
    const std::string digits = std::to_string(number);
    const int scale = tileHeight_ >= 200 ? 2 : 1;       // pixels per font pixel
    const int advance = 4 * scale;                      // 3 wide plus 1 space
    if (int(digits.size()) * advance + scale > tileWidth_ || 7 * scale > tileHeight_)
        return;                                         // a tile too small for a label
    // A black plate behind the white digits keeps them readable on any frame.
    fillTopDown(left, top, int(digits.size()) * advance + scale, 7 * scale, 0);
    for (std::size_t k = 0; k < digits.size(); ++k) {
        const unsigned char* glyph = kDigitRows[digits[k] - '0'];
        for (int gy = 0; gy < 5; ++gy)
            for (int gx = 0; gx < 3; ++gx)
                if (glyph[gy] & (4 >> gx))
                    fillTopDown(left + scale + int(k) * advance + gx * scale, top + scale + gy * scale,
                                scale, scale, 255);
    }
}

void ContactSheet::placeTile(int index, int frameNumber, const unsigned char* rgb)
{
    const int left = kGap + (index % columns_) * (tileWidth_ + kGap);
    const int top = kGap + (index / columns_) * (tileHeight_ + kGap);
    const int bottom = height_ - top - tileHeight_;    // the tile's lowest row, bottom-up
    const std::size_t tileRow = std::size_t(tileWidth_) * 3;
    for (int y = 0; y < tileHeight_; ++y)
        std::memcpy(pixels_ + (std::size_t(bottom + y) * width_ + left) * 3, rgb + y * tileRow, tileRow);
    drawLabel(left, top, frameNumber);
}

bool ContactSheet::writePng(const char* path, std::string* error) const
{
    return ::writePng(path, width_, height_, pixels_, error);
}
