// The default action of a stop signal, taken once the temporaries are gone.
#include "cli/EndBySignal.h"

#include <csignal>
#include <unistd.h>

void endBySignal(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);   // not reached: the default action ends the process
}
