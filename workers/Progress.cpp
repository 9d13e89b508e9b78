// The range's count of finished frames, fed to the shared progress meter.
#include "workers/Progress.h"

ProgressBar::ProgressBar(int total, bool quiet)
    : total_(total), meter_(rangeProgressStyle("modeler-render", quiet || total <= 1))
{
}

void ProgressBar::advance(int frames)
{
    std::lock_guard<std::mutex> lock(mutex_);
    done_ += frames;
    meter_.update(done_, total_);
}
