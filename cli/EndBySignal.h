// Ending a stopped tool by the signal that stopped it, so that whoever
// started it (a shell, a scheduler) learns it was stopped, not that it failed.
#pragma once

// Restores the signal's default action, unblocks it and raises it; exits
// with 128 + signal if the process somehow survives.
[[noreturn]] void endBySignal(int signal);
