// A contact sheet: chosen frames of a range laid out left to right, top to
// bottom in one picture, each tile labelled with its frame number. The
// pixels live in shared memory, so worker processes forked after init() can
// each place their own tiles and the parent writes the whole sheet.
#pragma once

#include <cstddef>
#include <string>

class ContactSheet {
public:
    ContactSheet() = default;
    ~ContactSheet();
    ContactSheet(const ContactSheet&) = delete;
    ContactSheet& operator=(const ContactSheet&) = delete;

    // Room for `tiles` tiles of tileWidth x tileHeight, about as many columns
    // as rows. False when the sheet would pass 2 GiB or the memory cannot be had.
    bool init(int tiles, int tileWidth, int tileHeight);

    // Whether init() would find the sheet small enough, without making it.
    static bool fits(int tiles, int tileWidth, int tileHeight);

    // Copies a frame (capture layout: bottom row first) into tile `index`
    // (0 is the top left) and writes `frameNumber` into its top left corner.
    void placeTile(int index, int frameNumber, const unsigned char* rgb);

    bool writePng(const char* path, std::string* error) const;

    int width() const { return width_; }
    int height() const { return height_; }
    int columns() const { return columns_; }
    const unsigned char* pixels() const { return pixels_; }   // capture layout

    static const int kGap = 4;   // pixels between tiles and around the edge

private:
    bool layout(int tiles, int tileWidth, int tileHeight);   // the sizes; false when too large
    void drawLabel(int left, int top, int number);
    void fillTopDown(int x, int y, int w, int h, unsigned char value);

    unsigned char* pixels_ = nullptr;
    std::size_t bytes_ = 0;
    int tileWidth_ = 0, tileHeight_ = 0;
    int columns_ = 0, rows_ = 0;
    int width_ = 0, height_ = 0;
};
