// The hold polls its release every millisecond: it waits only in tests, and
// polling needs nothing from the stop handlers but the flag they already set.
#include "cli/TestHold.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

struct HoldSetting {
    std::string point;   // empty: no hold
    long count = 0;      // arrivals that pass before the hold
};

HoldSetting readSetting()
{
    HoldSetting setting;
    const char* text = std::getenv("MODELER_TEST_HOLD");
    if (text == nullptr || *text == '\0')
        return setting;
    const char* colon = std::strchr(text, ':');
    char* end = nullptr;
    errno = 0;
    const long count = colon != nullptr ? std::strtol(colon + 1, &end, 10) : -1;
    if (colon == nullptr || colon == text || end == colon + 1 || *end != '\0' || errno != 0 || count < 0) {
        std::fprintf(stderr, "%s: MODELER_TEST_HOLD=%s is not POINT:N; no hold\n", program_invocation_short_name, text);
        return setting;
    }
    setting.point.assign(text, std::size_t(colon - text));
    setting.count = count;
    return setting;
}

const HoldSetting& setting()
{
    static const HoldSetting once = readSetting();
    return once;
}

std::atomic<long> arrivals(0);
std::atomic<bool> announced(false);
std::atomic<bool> released(false);
std::atomic<pid_t> counting(0);   // the process the counts above are of
std::mutex restart;

// A forked worker starts its own count: the copies of the parent's go.
void countInThisProcess()
{
    const pid_t self = getpid();
    if (counting.load() == self)
        return;
    std::lock_guard<std::mutex> lock(restart);
    if (counting.load() == self)
        return;
    arrivals.store(0);
    announced.store(false);
    released.store(false);
    counting.store(self);
}

void onContinue(int)
{
    released.store(true);
}

void announce(const HoldSetting& hold)
{
    if (announced.exchange(true))
        return;
    struct sigaction action = {};   // before the line, so a SIGCONT sent on reading it is seen
    action.sa_handler = onContinue;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &action, nullptr);
    std::fprintf(stderr, "%s: held at %s:%ld\n", program_invocation_short_name, hold.point.c_str(), hold.count);
    std::fflush(stderr);
}

}  // namespace

void holdAt(const char* point, const std::atomic<bool>* stop)
{
    const HoldSetting& hold = setting();
    if (hold.point.empty() || hold.point != point)
        return;
    countInThisProcess();
    if (released.load())
        return;
    if (arrivals.fetch_add(1) < hold.count)
        return;
    announce(hold);
    const timespec pause = {0, 1000000};
    while (!released.load() && !(stop != nullptr && stop->load()))
        nanosleep(&pause, nullptr);
}
