#pragma once
// The time line a stream's samples are paced and stamped on: the filter's stream time when the
// filter has a reference clock, else the CPU's performance counter since the streaming thread
// started. Readings are doubles in 100-ns units.
#include <windows.h>

#include <cstdint>

namespace ob {

// Where the stream time comes from: the filter's StreamTime (reference clock time minus start
// time). A failed call means the filter has no clock.
class StreamTimeSource {
public:
    virtual HRESULT StreamTime(int64_t* streamTime) = 0;

protected:
    ~StreamTimeSource() = default;
};

class SampleClock {
public:
    static constexpr int32_t kStreamTime = 0;
    static constexpr int32_t kCpuClock = 1;

    // At the start of a streaming thread: stream time when the source can give it, else the
    // performance counter; the counter's base is taken now whichever is chosen.
    void Start(StreamTimeSource& source);
    // The current time in 100-ns units: the stream time (0 when the source cannot give it), or
    // the counter's time since Start.
    double Now(StreamTimeSource& source) const;

    int32_t Choice() const { return choice_; }
    int64_t Frequency() const { return frequency_; }

private:
    static double CounterNow(int64_t frequency);

    int32_t choice_ = kCpuClock;
    int64_t frequency_ = 0;
    double base_ = 0.0;
};

} // namespace ob
