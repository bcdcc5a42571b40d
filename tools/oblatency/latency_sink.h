#pragma once
// The sample grabber's callback of oblatency: notes on the performance counter when each buffer
// arrives and copies its audio into a batch sized up front, so that the streaming thread does no
// more than a copy; the main thread takes the batch every so often and examines it. It also keeps
// a handle to the streaming thread, whose CPU time is the module's fill cycle and the graph's
// delivery.
#include "obaudio/win/handle.h"
#include "tools/obcapture/grabber_callback.h"

#include <windows.h>
#include <qedit.h>

#include <cstdint>
#include <span>
#include <vector>

namespace ob::latency {

struct BufferArrival {
    size_t firstSample; // in the batch
    uint32_t samples;   // 16-bit samples
    double arrivalS;    // on CounterSeconds
};

// Buffers that arrived since the batch was last taken.
struct ArrivedBatch {
    std::vector<int16_t> samples;
    std::vector<BufferArrival> arrivals;

    std::span<const int16_t> Samples(const BufferArrival& a) const {
        return std::span<const int16_t>(samples).subspan(a.firstSample, a.samples);
    }
};

// The object lives on the caller's stack and must outlive the graph that calls it.
class LatencySink final : public capture::StackGrabberCallback {
public:
    // Room for this much between two takes; buffers beyond it are dropped and counted.
    LatencySink(size_t capacitySamples, size_t capacityBuffers);
    LatencySink(const LatencySink&) = delete;
    LatencySink& operator=(const LatencySink&) = delete;
    ~LatencySink();

    // Hands over what arrived since the last take; `batch` must have been returned by Take or be
    // one made with the same capacities, and comes back empty with its room kept.
    void Take(ArrivedBatch& batch);
    // The streaming thread's CPU seconds and the wall seconds since its first buffer; false
    // before the first buffer or when the system cannot tell.
    bool StreamCpu(double& cpuSeconds, double& wallSeconds);
    // Refuses further buffers (after the graph has stopped).
    void Finish();

    uint64_t Dropped();
    uint32_t FirstLength();
    bool LengthsVary();

    // ISampleGrabberCB
    STDMETHODIMP BufferCB(double time, BYTE* buffer, long length) override;

private:
    CRITICAL_SECTION lock_;
    ArrivedBatch pending_;
    uint64_t dropped_ = 0;
    uint32_t firstLength_ = 0;
    bool lengthsVary_ = false;
    bool finished_ = false;
    win::OwnedHandle thread_; // the streaming thread, from its first buffer
    double cpuAtFirst_ = 0;
    double firstS_ = 0;
};

// An empty batch with the room a sink of these capacities needs.
ArrivedBatch MakeBatch(size_t capacitySamples, size_t capacityBuffers);

} // namespace ob::latency
