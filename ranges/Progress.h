// A one-line progress bar on standard error for frame ranges. It draws only
// when standard error is a terminal, so logs and pipes stay quiet.
#pragma once

class ProgressBar {
public:
    explicit ProgressBar(int total);
    ~ProgressBar();   // ends the line if anything was drawn

    void advance(int frames);
    bool enabled() const { return enabled_; }

private:
    void drawBar() const;

    int total_;
    int done_ = 0;
    bool enabled_;
};
