// Progress drawing: the line is rewritten after a carriage return, at most
// once per whole percent.
#include "raytrace/TileProgress.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
const int kBarWidth = 40;   // characters between the brackets
}

TileProgress::TileProgress() : enabled_(isatty(STDERR_FILENO) != 0)
{
}

TileProgress::~TileProgress()
{
    if (drawn_)
        std::fputc('\n', stderr);
}

void TileProgress::update(int done, int total)
{
    const int percent = total > 0 ? int(100LL * done / total) : 100;
    if (!enabled_ || percent == lastPercent_)
        return;
    lastPercent_ = percent;
    const int filled = percent * kBarWidth / 100;
    std::string bar(std::size_t(filled), '#');
    bar.append(std::size_t(kBarWidth - filled), '.');
    std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), percent);
    std::fflush(stderr);
    drawn_ = true;
}
