// A test-only setting that holds a run at a named point, so that a test can
// signal, stop or close the output of a run that is certainly still going,
// on any machine, fast or slow, idle or loaded. Nothing here acts unless
// MODELER_TEST_HOLD is set; users never set it.
//
// MODELER_TEST_HOLD=POINT:N: the (N+1)-th time a process reaches POINT (the
// first time when N is 0), it writes "PROGRAM: held at POINT:N" on standard
// error, once, and that call and every later one at POINT wait until the run
// is asked to stop (`stop` set) or the process gets SIGCONT, which releases
// every hold of the process for good. A forked worker counts its own
// arrivals from 0, whatever its parent did before the fork. The points:
//   frames    before each draw, of a range or a single picture, in every
//             process that draws
//   tiles     before each tile of a ray traced picture, in every thread
//   publish   before a finished file replaces its output (AtomicFile)
#pragma once

#include <atomic>

// Counts one arrival at `point` and waits there when the setting asks to.
void holdAt(const char* point, const std::atomic<bool>* stop);
