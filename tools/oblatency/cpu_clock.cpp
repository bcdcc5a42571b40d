#include "tools/oblatency/cpu_clock.h"

#include <cstdint>

namespace ob::latency {
namespace {

double FileTimeSeconds(const FILETIME& t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
           1e7;
}

} // namespace

double CounterSeconds() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        return QueryPerformanceFrequency(&f) ? static_cast<double>(f.QuadPart) : 1.0;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / frequency;
}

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

} // namespace ob::latency
