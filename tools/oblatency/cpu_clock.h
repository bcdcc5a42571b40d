#pragma once
// The clocks oblatency reads: the performance counter, which the host thread, the grabber's
// callback and the module all share, and the CPU time of threads and of the process.
#include <windows.h>

namespace ob::latency {

// Seconds on the performance counter.
double CounterSeconds();
// A thread's CPU time (kernel and user) in seconds; negative when the system cannot tell.
double ThreadCpuSeconds(HANDLE thread);
double ProcessCpuSeconds();

} // namespace ob::latency
