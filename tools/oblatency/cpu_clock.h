#pragma once
// The clocks oblatency reads: the performance counter, which the host thread, the grabber's
// callback and the module all share, and the CPU time of threads and of the process.
#include "tools/common/process_figures.h"

#include <windows.h>

namespace ob::latency {

// Seconds on the performance counter.
double CounterSeconds();
using tools::ProcessCpuSeconds;
using tools::ThreadCpuSeconds;

} // namespace ob::latency
