#include "tools/common/process_figures.h"

#include <psapi.h>

namespace ob::tools {

namespace {

// Handle values are multiples of 4, and Wine gives out the lowest free one: a run this long of
// values that are no handle lies past the last one.
constexpr uintptr_t kHandleStep = 4;
constexpr int kMissesPastTheLast = 1024;
// Far beyond any handle table a process can have.
constexpr uintptr_t kLastValueProbed = uintptr_t{1} << 26;

} // namespace

DWORD OwnHandleCount() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) {
        return count;
    }
    int misses = 0;
    for (uintptr_t value = kHandleStep; misses < kMissesPastTheLast && value < kLastValueProbed;
         value += kHandleStep) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            misses = 0;
        } else {
            ++misses;
        }
    }
    return count;
}

uint64_t PrivateBytesOf(HANDLE process) {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters)) {
        return 0;
    }
    // Windows reports the commit charge in both fields; Wine fills only PagefileUsage, from the
    // process's resident anonymous memory and its swap.
    return counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
}

namespace {

double FileTimeSeconds(const FILETIME& t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
           1e7;
}

} // namespace

double ThreadCpuSeconds(HANDLE thread) {
    FILETIME creation, exit, kernel, user;
    if (!GetThreadTimes(thread, &creation, &exit, &kernel, &user)) {
        return -1;
    }
    return FileTimeSeconds(kernel) + FileTimeSeconds(user);
}

double ProcessCpuSeconds() {
    FILETIME creation, exit, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
        return -1;
    }
    return FileTimeSeconds(kernel) + FileTimeSeconds(user);
}

} // namespace ob::tools
