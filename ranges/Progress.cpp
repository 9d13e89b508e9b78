// Progress bar drawing: the line is rewritten in place after a carriage return.
#include "ranges/Progress.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
const int kBarWidth = 40;   // characters between the brackets
}

ProgressBar::ProgressBar(int total)
    : total_(total), enabled_(total > 1 && isatty(STDERR_FILENO))
{
    if (enabled_)
        drawBar();
}

ProgressBar::~ProgressBar()
{
    if (enabled_)
        std::fputc('\n', stderr);
}

void ProgressBar::advance(int frames)
{
    done_ += frames;
    if (enabled_)
        drawBar();
}

void ProgressBar::drawBar() const
{
    const int filled = total_ > 0 ? done_ * kBarWidth / total_ : kBarWidth;
    std::string bar(std::size_t(filled), '#');
    bar.append(std::size_t(kBarWidth - filled), '.');
    std::fprintf(stderr, "\r[%s] %d/%d frames", bar.c_str(), done_, total_);
    std::fflush(stderr);
}
