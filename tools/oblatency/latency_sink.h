#pragma once
// The sample grabber's callback of oblatency: notes on the performance counter when each buffer
// arrives and keeps its audio in storage sized up front, so that the streaming thread does no
// more than a copy; the audio is examined after the run. It also keeps a handle to the streaming
// thread, whose CPU time is the module's fill cycle and the graph's delivery.
#include "obaudio/win/handle.h"
#include "tools/obcapture/grabber_callback.h"

#include <windows.h>
#include <qedit.h>

#include <cstdint>
#include <span>
#include <vector>

namespace ob::latency {

struct BufferArrival {
    size_t firstSample; // in the storage
    uint32_t samples;   // 16-bit samples
    double arrivalS;    // on CounterSeconds
};

// The object lives on the caller's stack and must outlive the graph that calls it.
class LatencySink final : public capture::StackGrabberCallback {
public:
    LatencySink(size_t capacitySamples, size_t capacityBuffers);
    LatencySink(const LatencySink&) = delete;
    LatencySink& operator=(const LatencySink&) = delete;
    ~LatencySink();

    // The streaming thread's CPU seconds and the wall seconds since its first buffer; false
    // before the first buffer or when the system cannot tell.
    bool StreamCpu(double& cpuSeconds, double& wallSeconds);
    // Refuses further buffers (after the graph has stopped).
    void Finish();

    // After Finish.
    const std::vector<BufferArrival>& Arrivals() const { return arrivals_; }
    std::span<const int16_t> Samples(const BufferArrival& a) const {
        return std::span<const int16_t>(samples_).subspan(a.firstSample, a.samples);
    }
    uint64_t Dropped() const { return dropped_; }
    uint32_t FirstLength() const { return firstLength_; }
    bool LengthsVary() const { return lengthsVary_; }

    // ISampleGrabberCB
    STDMETHODIMP BufferCB(double time, BYTE* buffer, long length) override;

private:
    CRITICAL_SECTION lock_;
    std::vector<int16_t> samples_;
    size_t used_ = 0;
    std::vector<BufferArrival> arrivals_;
    uint64_t dropped_ = 0;
    uint32_t firstLength_ = 0;
    bool lengthsVary_ = false;
    bool finished_ = false;
    win::OwnedHandle thread_; // the streaming thread, from its first buffer
    double cpuAtFirst_ = 0;
    double firstS_ = 0;
};

} // namespace ob::latency
