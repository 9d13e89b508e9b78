// A one-line percentage bar on standard error while an image is traced,
// drawn only when standard error is a terminal.
#pragma once

class TileProgress {
public:
    TileProgress();
    ~TileProgress();   // ends the line if anything was drawn

    void update(int done, int total);

private:
    bool enabled_;
    bool drawn_ = false;
    int lastPercent_ = -1;
};
