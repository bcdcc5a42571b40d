/*
 * Declares a sink whose filter, pin and memory transport share one object and one reference count,
 * so a reference to any of these interfaces keeps the whole sink alive. A test chooses the
 * behaviour through SinkOptions, creates the sink with Make, connects a source to Pin() and then
 * reads the public results. Those results are written on the delivering thread, so they are
 * atomics, an event, or values fetched through accessors that take the lock.
 */
#pragma once
// A sink filter of the tests' own, written straight on the COM interfaces, with the input pin
// behaviours that real capture applications' sinks show: no allocator of its own, no media
// types, GetAllocatorRequirements E_NOTIMPL or "don't care" values.
#include <windows.h>
#include <dshow.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "dshow_base/media_type.h"
#include "obaudio/win/com_ptr.h"
#include "obaudio/win/handle.h"

namespace ob::test {

// Copied into the sink when it is built, so changing the caller's structure afterwards has no
// effect on it.
struct SinkOptions {
    bool offerAllocator = false;
    // A success code makes the sink report requirements; a failure code is returned alone.
    HRESULT requirementsResult = E_NOTIMPL;
    // Zeroed by default, so a test that sets only requirementsResult to S_OK reports 0 in all four
    // fields.
    ALLOCATOR_PROPERTIES requirements{};
};

class TestSink : public IBaseFilter, public IPin, public IMemInputPin {
public:
    // Leaves the reference count at zero, with no owner. Make pairs construction with the first
    // reference.
    explicit TestSink(const SinkOptions& options);
    TestSink(const TestSink&) = delete;
    TestSink& operator=(const TestSink&) = delete;
    virtual ~TestSink();

    static ob::win::ComPtr<IBaseFilter> Make(const SinkOptions& options, TestSink** object);

    // Borrowed pointer: no reference is added, so the caller must hold the filter while using it.
    IPin* Pin() { return static_cast<IPin*>(this); }

    // What was received.
    std::atomic<int> samples{0};
    std::atomic<int> wrongSize{0};  // actual length other than the buffer size
    std::atomic<int> badPattern{0}; // counter pattern broken
    // Overwritten by each readable sample, so it shows the latest buffer size and not the largest.
    std::atomic<long> bufferSize{0};
    std::atomic<int> endOfStreams{0};
    // Manual reset and initially unset: once the first end of stream has set it, it stays set and
    // later waits return at once.
    ob::win::OwnedHandle endOfStream{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ob::win::ComPtr<IMemAllocator> NotifiedAllocator();
    CMediaType ConnectionType();

    // IUnknown (one identity for filter and pin keeps the test sink small)
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IPersist, IMediaFilter, IBaseFilter
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* pin, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector,
                                                const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                         double rate) override;

    // IMemInputPin
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count,
                                              LONG* processed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

private:
    volatile LONG refs_ = 0;
    SinkOptions options_;
    // Not recursive, so a method that holds it must not call another that takes it.
    std::mutex lock_;
    FILTER_STATE state_ = State_Stopped;
    ob::win::ComPtr<IReferenceClock> clock_;
    IFilterGraph* graph_ = nullptr;
    // Also serves as the connected flag: while it is null, ConnectionMediaType refuses and type_
    // describes no connection.
    ob::win::ComPtr<IPin> connected_;
    CMediaType type_;
    ob::win::ComPtr<IMemAllocator> allocator_;
    // False until the first byte arrives, and expected_ means nothing before then. It is never
    // cleared, so the pattern is expected to continue across a stop or a reconnection.
    bool havePattern_ = false;
    uint8_t expected_ = 0;
};

} // namespace ob::test
