/*
 * Gives a stream's time from one of two sources. Start chooses by trying a stream time call, and
 * Now keeps to that choice until the next Start.
 */
#include "stream/sample_clock.h"

#include "stream/cycle_math.h"

namespace ob {

double SampleClock::CounterNow(int64_t frequency) {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return CounterToUnits(count.QuadPart, frequency);
}

void SampleClock::Start(StreamTimeSource& source) {
    int64_t streamTime = 0;
    choice_ = SUCCEEDED(source.StreamTime(&streamTime)) ? kStreamTime : kCpuClock;
    LARGE_INTEGER frequency;
    frequency_ = QueryPerformanceFrequency(&frequency) ? frequency.QuadPart : 0;
    base_ = CounterNow(frequency_);
}

double SampleClock::Now(StreamTimeSource& source) const {
    if (choice_ == kCpuClock) {
        return CounterNow(frequency_) - base_;
    }
    int64_t streamTime = 0;
    // A failure here does not switch to the counter, whose zero point is a different one.
    return SUCCEEDED(source.StreamTime(&streamTime)) ? static_cast<double>(streamTime) : 0.0;
}

} // namespace ob
