/*
 * Turns the performance counter into seconds, for taking differences between readings.
 */
#include "tools/oblatency/cpu_clock.h"

namespace ob::latency {

double CounterSeconds() {
    // Asked for once and kept, as the frequency is fixed while the system runs.
    static const double frequency = [] {
        LARGE_INTEGER f;
        return QueryPerformanceFrequency(&f) ? static_cast<double>(f.QuadPart) : 1.0;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / frequency;
}

} // namespace ob::latency
