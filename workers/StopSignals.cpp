// Async-signal-safe stop handling: the handler stores to lock-free atomics
// and writes one byte to a non-blocking pipe, nothing else.
#include "workers/StopSignals.h"

#include "cli/EndBySignal.h"
#include "cli/TestHold.h"
#include "io/AtomicFile.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// SIGPIPE too: a reader of standard error that went away (`2>&1 | head`)
// stops the run like any other stop, its temporaries removed.
const int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

std::atomic<int> caughtSignal(0);   // written by the handler, read by the loops
std::atomic<bool> stopping(false);  // the same as a flag for the ray tracer's tiles
std::atomic<int> wakeWriteFd(-1);   // the handler's end of the wake-up pipe
int wakeReadFd = -1;                // polled by the range's wait for its workers

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

void onStopSignal(int signal)
{
    const int savedErrno = errno;
    int expected = 0;
    caughtSignal.compare_exchange_strong(expected, signal);
    stopping.store(true);
    const int fd = wakeWriteFd.load();
    if (fd >= 0) {
        const char byte = 's';
        (void)!write(fd, &byte, 1);   // a full pipe already wakes the reader
    }
    errno = savedErrno;
}

void makeWakePipe()
{
    const int old = wakeWriteFd.exchange(-1);
    if (old >= 0)
        close(old);
    if (wakeReadFd >= 0)
        close(wakeReadFd);
    wakeReadFd = -1;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;   // the loops still see the flag, at their next check
    wakeReadFd = ends[0];
    wakeWriteFd.store(ends[1]);
}

}  // namespace

void installStopHandlers()
{
    makeWakePipe();
    AtomicFile::stopWhen(&stopping);   // a stop during a final write publishes nothing
    AtomicFile::beforePublish([](const std::atomic<bool>* stop) { holdAt("publish", stop); });
    for (int signal : kStopSignals) {
        struct sigaction previous = {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;   // ignored on purpose by whoever started us
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;   // no SA_RESTART: a blocking call returns EINTR
        sigaction(signal, &action, nullptr);
    }
}

bool stopWithParent(int parentPid)
{
    makeWakePipe();   // the parent's pipe would wake the parent, not this worker
    struct sigaction action = {};   // the parent-death signal stops this worker even if the tool ignored it
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    return getppid() == parentPid;   // a parent that died before the prctl sends nothing
}

int stopSignal()
{
    return caughtSignal.load();
}

const std::atomic<bool>* stopFlag()
{
    return &stopping;
}

int stopWakeFd()
{
    return wakeReadFd;
}

const char* stoppedMessage()
{
    return "stopped by a signal";
}

void endByStopSignal()
{
    endBySignal(stopSignal() != 0 ? stopSignal() : SIGTERM);
}
