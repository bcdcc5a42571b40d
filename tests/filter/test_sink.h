#pragma once
#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <mutex>
#include <condition_variable>
#include <vector>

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

// A renderer of the tests' own: one input pin that takes any media type (it offers none of its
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
    // The media type of the connection (valid while connected).
    AM_MEDIA_TYPE ConnectionType();
    // The allocator the source chose (NotifyAllocator), and what it holds.
    win::ComPtr<IMemAllocator> NotifiedAllocator();

    std::vector<ReceivedSample> Samples();
    int EndOfStreamCount();
    // Waits until at least count samples arrived; false after timeoutMs.
    bool WaitForSamples(size_t count, DWORD timeoutMs);
    // Waits until end of stream arrived; false after timeoutMs.
    bool WaitForEndOfStream(DWORD timeoutMs);

private:
    friend class SinkPin;
    explicit TestSink(const SinkOptions& options);
    virtual ~TestSink();

    void Record(IMediaSample* sample);
    void RecordEndOfStream();

    volatile LONG refs_ = 1;
    SinkOptions options_;
    SinkPin* pin_;
    FILTER_STATE state_ = State_Stopped;
    IFilterGraph* graph_ = nullptr; // not counted: the graph holds the filter
    win::ComPtr<IReferenceClock> clock_;

    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<ReceivedSample> samples_;
    int endOfStreams_ = 0;
};

// A stand-in allocator that grants what it was told to, for the pin's buffer sizing.
class GrantingAllocator : public IMemAllocator {
public:
    // SetProperties answers result; on success it grants cBuffers/cbBuffer as given (a value
    // below 0 grants what was asked).
    GrantingAllocator(HRESULT result, long grantBuffers, long grantBytes)
        : result_(result), grantBuffers_(grantBuffers), grantBytes_(grantBytes) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request,
                                            ALLOCATOR_PROPERTIES* actual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* props) override;
    HRESULT STDMETHODCALLTYPE Commit() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Decommit() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*,
                                        DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample*) override { return E_NOTIMPL; }

    ALLOCATOR_PROPERTIES lastRequest = {};
    int calls = 0;

private:
    HRESULT result_;
    long grantBuffers_;
    long grantBytes_;
    ALLOCATOR_PROPERTIES granted_ = {};
};

} // namespace ob::test
