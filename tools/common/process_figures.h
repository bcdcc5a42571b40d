#pragma once
// How many handles and private bytes this process holds, for tools and tests that watch for
// leaks from inside the process.
#include <windows.h>

#include <cstdint>

namespace ob::tools {

// The handles this process holds. Windows answers GetProcessHandleCount; Wine answers 0, so
// there every handle value is asked for its flags (GetHandleInformation), up to a long run of
// values that are no handle. The system's list of every process's handles (information class
// 16) would answer at once, but Wine 8's server crashes when a process ends while it builds
// that list.
DWORD OwnHandleCount();

// The process's private bytes (its commit charge), or 0 when they cannot be had. The handle
// needs PROCESS_QUERY_LIMITED_INFORMATION.
uint64_t PrivateBytesOf(HANDLE process);

// A thread's or this process's CPU time (kernel and user) in seconds; negative when the system
// cannot tell.
double ThreadCpuSeconds(HANDLE thread);
double ProcessCpuSeconds();

} // namespace ob::tools
