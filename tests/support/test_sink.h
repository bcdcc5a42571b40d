#pragma once
// A sink filter of the tests' own, written straight on the COM interfaces, with the input pin
// behaviours that capture applications' sinks show: no allocator of its own, no media types,
// GetAllocatorRequirements E_NOTIMPL or "don't care" values.
#include <windows.h>
#include <dshow.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "dshow_base/media_type.h"
#include "obaudio/win/com_ptr.h"

namespace ob::test {

// How the sink's input pin behaves toward the source, to drive it the ways capture
// applications do.
struct SinkOptions {
    // GetAllocator hands out a system memory allocator; otherwise VFW_E_NO_ALLOCATOR.
    bool offerAllocator = false;
    // GetAllocatorRequirements answers this; with S_OK it gives requirements.
    HRESULT requirementsResult = E_NOTIMPL;
    ALLOCATOR_PROPERTIES requirements = {};
    // Bytes of each sample kept (from its start).
    long keepBytes = 8192;
    // Receive answers VFW_E_WRONG_STATE while the sink is stopped, as renderers in a graph do;
    // otherwise it takes samples in any state (for sources driven without a graph).
    bool refuseWhileStopped = false;
};

struct ReceivedSample {
    HRESULT timeResult = E_FAIL; // GetTime
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool discontinuity = false;
    bool syncPoint = false;
    long length = 0; // GetActualDataLength
    long size = 0;   // GetSize
    std::vector<uint8_t> bytes;
};

class SinkPin;

// A renderer of the tests' own: one input pin that takes any audio type (it offers none of its
// own) and records every sample it receives.
class TestSink : public IBaseFilter {
public:
    static win::ComPtr<TestSink> Create(const SinkOptions& options = {});

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;

    IPin* InputPin();
    // The media type of the connection (valid while connected): its fields, without the format
    // block, which stays the pin's.
    AM_MEDIA_TYPE ConnectionType();
    // The allocator the source chose (NotifyAllocator).
    win::ComPtr<IMemAllocator> NotifiedAllocator();

    std::vector<ReceivedSample> Samples();
    int EndOfStreamCount();
    // Waits until at least count samples arrived; false after timeoutMs.
    bool WaitForSamples(size_t count, DWORD timeoutMs);
    // Waits until end of stream arrived; false after timeoutMs.
    bool WaitForEndOfStream(DWORD timeoutMs);

    // Checks on a stream whose bytes count up by one across samples (wrapping at 256).
    // Samples whose actual length is not their buffer size.
    int WrongLengths();
    // Samples where the count broke (or whose buffer could not be read).
    int BrokenPatterns();
    // The buffer size of the last sample.
    long LastBufferSize();

private:
    friend class SinkPin;
    explicit TestSink(const SinkOptions& options);
    virtual ~TestSink();

    HRESULT Record(IMediaSample* sample);
    void RecordEndOfStream();

    volatile LONG refs_ = 1;
    SinkOptions options_;
    SinkPin* pin_;
    IFilterGraph* graph_ = nullptr; // not counted: the graph holds the filter

    std::mutex lock_;
    FILTER_STATE state_ = State_Stopped;
    win::ComPtr<IReferenceClock> clock_;
    std::condition_variable arrived_;
    std::vector<ReceivedSample> samples_;
    int endOfStreams_ = 0;
    int wrongLengths_ = 0;
    int brokenPatterns_ = 0;
    long lastBufferSize_ = 0;
    bool havePattern_ = false;
    uint8_t expected_ = 0;
};

} // namespace ob::test
