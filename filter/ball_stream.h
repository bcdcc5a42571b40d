#pragma once
#include <windows.h>
#include <dshow.h>

#include "dshow_base/source_stream.h"
#include "stream/fill_cycle.h"
#include "stream/format_table.h"

class CBouncingBall;

namespace ob {
// The pin's name on every line, whatever the line's friendly name.
inline constexpr const wchar_t* kPinName = L"Obrisk Audio Capture x64";
// The allocator holds this many buffers of the current buffer bytes.
inline constexpr long kAllocatorBuffers = 4;
} // namespace ob

// The output pin of a line: offers and accepts only the current format of its FormatTable,
// sizes the allocator by it, identifies itself as a capture pin, and streams through its
// FillCycle on the base class's worker thread.
class CBallStream : public CSourceStream,
                    public IKsPropertySet,
                    public IAMStreamConfig,
                    public IAMBufferNegotiation,
                    private ob::FillCycleHost {
public:
    // Builds the format table from the filter's line and settings, seeded from a host that
    // already publishes on the line. Joins the filter's pin list (a failure through hr).
    CBallStream(HRESULT* hr, CBouncingBall* filter, const wchar_t* pinName);
    // Ends a streaming thread still running, while the pin's own parts still exist.
    ~CBallStream() override;

    DECLARE_IUNKNOWN
    // IKsPropertySet, IAMStreamConfig, IAMBufferNegotiation, then the base pin's interfaces.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // Negotiation (under the filter's state lock, except CheckMediaType).
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // IQualityControl: the pace is the pin's own clock.
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality q) override;

    // IKsPropertySet: the pin category, read only.
    HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceBytes,
                                  LPVOID data, DWORD dataBytes) override;
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceBytes,
                                  LPVOID data, DWORD dataBytes, DWORD* returned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    // IAMStreamConfig, over the format table.
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** type) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

    // IAMBufferNegotiation: suggestions are ignored; the properties are the pin's own request.
    HRESULT STDMETHODCALLTYPE
    SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* props) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorProperties(ALLOCATOR_PROPERTIES* props) override;

    const ob::FormatTable& Formats() const { return formats_; }

protected:
    // The streaming thread's work, all in the fill cycle.
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;

private:
    // ob::FillCycleHost: what the cycle asks of its pin and filter.
    ob::FormatEntry CurrentFormat() override;
    ob::LineIndex Line() override;
    int32_t DebugLog() override;
    int32_t DriftCorrection() override;
    HRESULT FilterState(FILTER_STATE* state) override;
    bool StopRequested() override;
    HANDLE RequestEvent() override;
    HRESULT StreamTime(int64_t* streamTime) override;

    CBouncingBall* ball_; // the owning filter; not counted, it owns the pin
    ob::FormatTable formats_;
    ob::FillCycle cycle_;
};
