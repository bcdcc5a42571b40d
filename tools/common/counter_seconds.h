#pragma once
// The performance counter's reading in seconds: one clock for every process of the machine, so
// that tools can line up what each of them saw.
#include <windows.h>

namespace ob::tools {

inline double CounterSeconds() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

} // namespace ob::tools
