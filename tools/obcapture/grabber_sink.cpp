/*
 * Writes incoming audio on the streaming thread until the target is reached, then sets an event,
 * while the main thread polls the counters. One lock covers the counters, the writer and the
 * finished flag. Buffers after the target, a failed write or Finish are dropped with S_OK.
 */
#include "tools/obcapture/grabber_sink.h"

#include "tools/common/counter_seconds.h"
#include "tools/obcapture/recording_text.h"

#include <algorithm>
#include <span>

namespace ob::capture {

GrabberSink::GrabberSink(tools::WavWriter& writer, uint32_t targetBytes, bool levels16,
                         TimelineFile* timeline)
    : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), writer_(writer), timeline_(timeline),
      targetBytes_(targetBytes), levels16_(levels16) {
    InitializeCriticalSection(&lock_);
}

GrabberSink::~GrabberSink() {
    DeleteCriticalSection(&lock_);
}

SinkProgress GrabberSink::Progress() {
    win::CritSecHold hold(lock_);
    const SinkProgress p = progress_;
    // The peak restarts here, so a reading covers just the buffers since the last one.
    progress_.peakDbfs = -96.0;
    return p;
}

void GrabberSink::Finish() {
    win::CritSecHold hold(lock_);
    finished_ = true;
}

STDMETHODIMP GrabberSink::BufferCB(double time, BYTE* buffer, long length) {
    if (buffer == nullptr || length <= 0) {
        return S_OK;
    }
    // Taken before the lock, so a wait for it does not delay the recorded arrival.
    const double arrival = timeline_ != nullptr ? tools::CounterSeconds() : 0.0;
    win::CritSecHold hold(lock_);
    if (finished_ || progress_.bytes >= targetBytes_ || progress_.writeFailed) {
        return S_OK;
    }
    // With 900 of 1000 bytes written, a 200-byte buffer gives 100. The check above keeps the
    // subtraction from wrapping.
    const uint32_t take = std::min(static_cast<uint32_t>(length), targetBytes_ - progress_.bytes);
    const std::span<const uint8_t> data(buffer, take);
    if (!writer_.Write(data)) {
        progress_.writeFailed = true;
        SetEvent(done_.Get());
        return S_OK;
    }
    progress_.bytes += take;
    progress_.buffers += 1;
    if (timeline_ != nullptr) {
        timeline_->Buffer(arrival, time, take);
    }
    if (levels16_) {
        progress_.peakDbfs = std::max(progress_.peakDbfs, PeakDbfs16(data));
    }
    if (progress_.bytes >= targetBytes_) {
        SetEvent(done_.Get());
    }
    return S_OK;
}

} // namespace ob::capture
