// Stopping a run on SIGTERM, SIGINT, SIGHUP or SIGPIPE. The handlers only note the
// signal (a lock-free flag) and wake the range's wait through a pipe; the
// loops see the flag, stop their workers, let every temporary file be
// removed on the way out, and the tool then ends by the same signal so
// that whoever started it learns it was stopped.
#pragma once

#include <atomic>

// Installs the handlers (not for a signal that was ignored when the tool
// started, as nohup leaves SIGHUP) and makes the wake-up pipe.
void installStopHandlers();

// In a forked worker: its own wake-up pipe, and a SIGTERM when the parent
// dies (also when it died before this call). False when the parent is gone.
bool stopWithParent(int parentPid);

// The signal that asked to stop, or 0.
int stopSignal();
inline bool stopRequested() { return stopSignal() != 0; }

// The flag long computations (a ray traced frame's tiles) poll.
const std::atomic<bool>* stopFlag();

// The read end of the pipe a handler writes to, for poll(); -1 when none.
int stopWakeFd();

// The message a step that gave up because of the stop returns.
const char* stoppedMessage();

// Ends the process by the signal that asked to stop, with its default action.
[[noreturn]] void endByStopSignal();
