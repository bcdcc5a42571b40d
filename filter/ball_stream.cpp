/*
 * Offers a single audio format to whatever connects downstream and streams samples in it. The
 * constructor builds a format table from the filter's settings and line, and negotiation, buffer
 * sizing and the stream configuration calls all work from that table. While streaming, the base
 * class's worker thread calls FillBuffer, which lets the fill cycle write the data and then copies
 * its stamp onto the sample. The cycle calls back into the pin for the format, settings, filter
 * state, stop requests and stream time, so the pin and its filter must outlive the thread.
 */
#include "filter/ball_stream.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include "dshow_base/crit_sec.h"
#include "filter/bouncing_ball.h"
#include "host_link/line_link.h"
#include "stream/media_type.h"
#include "stream/stream_config.h"

namespace {

// The size of the pin category's value, a GUID.
constexpr DWORD kCategoryBytes = sizeof(GUID);

} // namespace

// The filter must already have its line and settings when it creates the pin, because the format
// table reads both here. The base class is constructed first, so the pin is offered to the
// filter's pin list before the table exists.
CBallStream::CBallStream(HRESULT* hr, CBouncingBall* filter, const wchar_t* pinName)
    : CSourceStream(nullptr, hr, filter, pinName), ball_(filter),
      formats_(filter->Settings(), ob::ProbeHostFormat(filter->Line())) {}

CBallStream::~CBallStream() {
    // Normally the filter was stopped first. Otherwise the base class would end the thread
    // only after this pin's fill cycle is gone, while the thread still runs its exit in it.
    if (ThreadExists()) {
        // Called from the destructor body because the object is still a CBallStream here: the
        // thread's virtual calls, such as OnThreadDestroy, still reach this class and its cycle_.
        Inactive();
    }
}

HRESULT STDMETHODCALLTYPE CBallStream::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    // Each cast selects the base subobject whose vtable matches the requested interface; returning
    // plain this would hand out the wrong vtable.
    if (IsEqualIID(iid, IID_IKsPropertySet)) {
        return ob::ds::GetInterface(static_cast<IKsPropertySet*>(this), out);
    }
    if (IsEqualIID(iid, IID_IAMStreamConfig)) {
        return ob::ds::GetInterface(static_cast<IAMStreamConfig*>(this), out);
    }
    if (IsEqualIID(iid, IID_IAMBufferNegotiation)) {
        return ob::ds::GetInterface(static_cast<IAMBufferNegotiation*>(this), out);
    }
    return CSourceStream::NonDelegatingQueryInterface(iid, out);
}

// --- Negotiation -----------------------------------------------------------------------------

HRESULT CBallStream::GetMediaType(int position, CMediaType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    // The same state lock is taken by SetMediaType and DecideBufferSize, so these negotiation
    // steps do not interleave.
    CAutoLock lock(m_pFilter->pStateLock());
    if (position < 0) {
        return E_INVALIDARG;
    }
    // Positions 0 and 1 yield a type and 2 ends the enumeration. VFW_S_NO_MORE_ITEMS is a success
    // code, so a caller has to compare with S_OK to know that type was filled.
    if (position > 1) {
        return VFW_S_NO_MORE_ITEMS;
    }
    // Both positions describe the current format: the same type twice.
    const ob::FormatEntry current = formats_.Current();
    AM_MEDIA_TYPE* made = nullptr;
    if (!ob::MakeAudioMediaType(&made, static_cast<int>(current.sampleRate),
                                static_cast<int>(current.channels),
                                static_cast<int>(current.bitsPerSample))) {
        return E_OUTOFMEMORY;
    }
    const ob::OwnedMediaType owned(made);
    return type->Set(*owned);
}

HRESULT CBallStream::CheckMediaType(const CMediaType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    // Every verdict other than Accepted becomes E_INVALIDARG, so the caller does not learn which
    // field differed. The comparison uses the format current at the time of the call.
    return ob::CheckConnectionType(ob::FieldsOf(*type), formats_.Current()) ==
                   ob::TypeCheck::Accepted
               ? S_OK
               : E_INVALIDARG;
}

HRESULT CBallStream::SetMediaType(const CMediaType* type) {
    CAutoLock lock(m_pFilter->pStateLock());
    return CSourceStream::SetMediaType(type);
}

HRESULT CBallStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (allocator == nullptr || request == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pFilter->pStateLock());
    // Overwrites whatever count and size the caller put in the request; its alignment and prefix
    // pass through unchanged.
    request->cBuffers = ob::kAllocatorBuffers;
    request->cbBuffer = static_cast<long>(formats_.Current().bufferBytes);
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // SetProperties can succeed and still grant something else. If 4000 bytes were requested, a
    // grant of 2048 fails here, while 8192 is accepted because a full buffer still fits.
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT STDMETHODCALLTYPE CBallStream::Notify(IBaseFilter* /*sender*/, Quality /*q*/) {
    return E_NOTIMPL;
}

// --- IKsPropertySet --------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CBallStream::Set(REFGUID /*set*/, DWORD /*id*/, LPVOID /*instance*/,
                                           DWORD /*instanceBytes*/, LPVOID /*data*/,
                                           DWORD /*dataBytes*/) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBallStream::Get(REFGUID set, DWORD id, LPVOID /*instance*/,
                                           DWORD /*instanceBytes*/, LPVOID data, DWORD dataBytes,
                                           DWORD* returned) {
    if (!IsEqualGUID(set, AMPROPSETID_Pin)) {
        return E_PROP_SET_UNSUPPORTED;
    }
    if (id != AMPROPERTY_PIN_CATEGORY) {
        return E_PROP_ID_UNSUPPORTED;
    }
    // One of the two pointers may be null, but not both: a null data with a valid returned is a
    // query for the size alone.
    if (data == nullptr && returned == nullptr) {
        return E_POINTER;
    }
    if (returned != nullptr) {
        *returned = kCategoryBytes;
    }
    if (data == nullptr) {
        return S_OK;
    }
    // The size was already stored above, so a caller with an 8-byte buffer gets E_UNEXPECTED but
    // also learns that 16 bytes are needed. Nothing is written to data in that case.
    if (dataBytes < kCategoryBytes) {
        return E_UNEXPECTED;
    }
    *static_cast<GUID*>(data) = PIN_CATEGORY_CAPTURE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBallStream::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
    if (!IsEqualGUID(set, AMPROPSETID_Pin)) {
        return E_PROP_SET_UNSUPPORTED;
    }
    if (id != AMPROPERTY_PIN_CATEGORY) {
        return E_PROP_ID_UNSUPPORTED;
    }
    // A null support is allowed: S_OK alone then says that the property exists. Only reading is
    // reported, in line with Set, which answers E_NOTIMPL.
    if (support != nullptr) {
        *support = KSPROPERTY_SUPPORT_GET;
    }
    return S_OK;
}

// --- IAMBufferNegotiation --------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE
CBallStream::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* /*props*/) {
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBallStream::GetAllocatorProperties(ALLOCATOR_PROPERTIES* props) {
    if (props == nullptr) {
        return E_POINTER;
    }
    // Same count and size that DecideBufferSize requests, so this is the pin's wish and not what
    // an allocator actually granted. It can be asked before any connection exists.
    props->cBuffers = ob::kAllocatorBuffers;
    props->cbBuffer = static_cast<long>(formats_.Current().bufferBytes);
    props->cbAlign = 1;
    props->cbPrefix = 0;
    return S_OK;
}

// --- IAMStreamConfig -------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CBallStream::SetFormat(AM_MEDIA_TYPE* type) {
    return ob::stream_config::SetFormat(formats_, type, m_pFilter->IsStopped());
}

HRESULT STDMETHODCALLTYPE CBallStream::GetFormat(AM_MEDIA_TYPE** type) {
    return ob::stream_config::GetFormat(formats_, type);
}

HRESULT STDMETHODCALLTYPE CBallStream::GetNumberOfCapabilities(int* count, int* size) {
    return ob::stream_config::GetNumberOfCapabilities(count, size);
}

HRESULT STDMETHODCALLTYPE CBallStream::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
    return ob::stream_config::GetStreamCaps(formats_, index, type, caps);
}

// --- Streaming -------------------------------------------------------------------------------

HRESULT CBallStream::OnThreadCreate() {
    // The pin passes itself as the cycle's ob::FillCycleHost. That base is private, so the
    // conversion works here inside a member but not for outside callers.
    return cycle_.OnThreadCreate(*this);
}

HRESULT CBallStream::OnThreadDestroy() {
    return cycle_.OnThreadDestroy();
}

HRESULT CBallStream::FillBuffer(IMediaSample* sample) {
    if (sample == nullptr) {
        return E_POINTER;
    }
    BYTE* data = nullptr;
    const HRESULT got = sample->GetPointer(&data);
    if (FAILED(got)) {
        return got;
    }
    // The cycle writes at most the sample's own size, whatever the current format says.
    ob::SampleStamp stamp;
    const HRESULT hr = cycle_.FillBuffer(*this, data, sample->GetSize(), stamp);
    // Compares with S_OK and not with FAILED, so that a success code such as S_FALSE also leaves
    // here, before the stamp is used, and reaches the worker loop unchanged.
    if (hr != S_OK) {
        return hr;
    }
    // SetTime takes pointers to REFERENCE_TIME, so the stamp's times go through locals of that
    // type.
    REFERENCE_TIME start = stamp.start;
    REFERENCE_TIME stop = stamp.stop;
    sample->SetTime(&start, &stop);
    sample->SetDiscontinuity(stamp.discontinuity ? TRUE : FALSE);
    sample->SetSyncPoint(TRUE);
    // The valid length can be smaller than the buffer's capacity; downstream must read only this
    // many bytes.
    sample->SetActualDataLength(stamp.actualLength);
    return S_OK;
}

// --- What the fill cycle asks of the pin -----------------------------------------------------

ob::FormatEntry CBallStream::CurrentFormat() {
    return formats_.Current();
}

ob::LineIndex CBallStream::Line() {
    return ball_->Line();
}

int32_t CBallStream::DebugLog() {
    return ball_->Settings().iDebugLog;
}

int32_t CBallStream::DriftCorrection() {
    return ball_->Settings().iDriftCorrection;
}

HRESULT CBallStream::FilterState(FILTER_STATE* state) {
    // While paused this returns VFW_S_CANT_CUE with the state filled in, so the result is a
    // success code but not S_OK.
    return ball_->GetState(0, state);
}

bool CBallStream::StopRequested() {
    return IsCommandPending(CMD_STOP);
}

HANDLE CBallStream::RequestEvent() {
    // The qualified name is essential: a plain RequestEvent() would call this override again and
    // recurse without end.
    return CAMThread::RequestEvent();
}

HRESULT CBallStream::StreamTime(int64_t* streamTime) {
    if (streamTime == nullptr) {
        return E_POINTER;
    }
    REFERENCE_TIME t = 0;
    const HRESULT hr = ball_->StreamTime(t);
    // On failure the caller's value stays as it was.
    if (SUCCEEDED(hr)) {
        *streamTime = t;
    }
    return hr;
}
