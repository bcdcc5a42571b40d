#pragma once
#include "obaudio/win/handle.h"
#include "tools/obcapture/grabber_callback.h"
#include "tools/common/wav_writer.h"
#include "tools/obcapture/timeline_file.h"

#include <windows.h>
#include <qedit.h>

#include <cstdint>

namespace ob::capture {

// What the sink has received so far, read by the main thread for the progress line.
struct SinkProgress {
    uint32_t bytes = 0;
    uint32_t buffers = 0;
    double peakDbfs = -96.0; // since the previous Progress call
    bool writeFailed = false;
};

// The sample grabber's callback: writes the first `targetBytes` of audio into the WAV writer
// and signals when they are in. Runs on the streaming thread; the writer is shared with the
// main thread only under the lock. The object lives on the caller's stack and must outlive
// the graph that calls it.
class GrabberSink final : public StackGrabberCallback {
public:
    // levels16: the data is 16-bit PCM, so the progress line can show its peak level. timeline,
    // when not null, gets a line for every buffer written into the WAV file.
    GrabberSink(tools::WavWriter& writer, uint32_t targetBytes, bool levels16,
                TimelineFile* timeline = nullptr);
    GrabberSink(const GrabberSink&) = delete;
    GrabberSink& operator=(const GrabberSink&) = delete;
    ~GrabberSink();

    // Signalled once targetBytes are written or a write failed.
    HANDLE DoneEvent() const { return done_.Get(); }
    SinkProgress Progress();
    // Refuses further buffers (after the graph has stopped or failed).
    void Finish();

    // ISampleGrabberCB
    STDMETHODIMP BufferCB(double time, BYTE* buffer, long length) override;

private:
    CRITICAL_SECTION lock_;
    win::OwnedHandle done_;
    tools::WavWriter& writer_;
    TimelineFile* timeline_;
    const uint32_t targetBytes_;
    const bool levels16_;
    SinkProgress progress_;
    bool finished_ = false;
};

} // namespace ob::capture
