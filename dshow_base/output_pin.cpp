/*
 * Connects an output pin to a downstream memory input pin and moves samples to it. CheckConnect
 * obtains the input interface, CompleteConnect uses it to agree on an allocator, and BreakConnect
 * gives both up. While the filter runs, Active commits the allocator, GetDeliveryBuffer takes
 * samples from it and Deliver passes them on. Samples travel through m_pInputPin, whereas end of
 * stream, flushes and segments go through the connected pin itself.
 */
#include "dshow_base/output_pin.h"

#include "dshow_base/allocator_request.h"

using ob::win::ComPtr;

namespace {

ALLOCATOR_PROPERTIES ToProperties(const ob::ds::AllocatorRequest& r) {
    ALLOCATOR_PROPERTIES p{};
    p.cBuffers = r.cBuffers;
    p.cbBuffer = r.cbBuffer;
    p.cbAlign = r.cbAlign;
    p.cbPrefix = r.cbPrefix;
    return p;
}

// The downstream pin's requirements made safe to pass to an allocator.
ALLOCATOR_PROPERTIES StartingProperties(IMemInputPin* pin) {
    ALLOCATOR_PROPERTIES wanted{};
    if (SUCCEEDED(pin->GetAllocatorRequirements(&wanted))) {
        const ob::ds::AllocatorRequest given{wanted.cBuffers, wanted.cbBuffer, wanted.cbAlign,
                                             wanted.cbPrefix};
        return ToProperties(ob::ds::StartingRequest(&given));
    }
    return ToProperties(ob::ds::StartingRequest(nullptr));
}

} // namespace

CBaseOutputPin::CBaseOutputPin(const wchar_t* objectName, CSource* filter, CCritSec* lock,
                               HRESULT* hr, const wchar_t* pinName)
    : CBasePin(objectName, filter, lock, hr, pinName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() = default;

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr)) {
        return hr;
    }
    hr = pin->QueryInterface(IID_IMemInputPin, m_pInputPin.PutVoid());
    // A failure to get the interface is reported as E_NOINTERFACE, whatever code the pin returned.
    return FAILED(hr) ? E_NOINTERFACE : S_OK;
}

// Relies on CheckConnect having filled m_pInputPin. The allocator is kept in a local until the
// decision succeeds, so a failure leaves m_pAllocator as it was.
HRESULT CBaseOutputPin::CompleteConnect(IPin* /*receivePin*/) {
    if (!m_pInputPin) {
        return E_UNEXPECTED;
    }
    ComPtr<IMemAllocator> allocator;
    const HRESULT hr = DecideAllocator(m_pInputPin.Get(), allocator.Put());
    if (FAILED(hr)) {
        return hr;
    }
    m_pAllocator = allocator;
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        m_pAllocator.Reset();
    }
    // Reset even without an allocator, because CheckConnect sets this pointer before one is
    // chosen.
    m_pInputPin.Reset();
    return S_OK;
}

// Sizes the allocator first and only then announces it, so the downstream pin is not told of an
// allocator whose size was refused. FALSE means that the samples are not read-only.
HRESULT CBaseOutputPin::TryAllocator(IMemInputPin* pin, IMemAllocator* allocator) {
    // Built afresh for each attempt, since DecideBufferSize may change the request it is given.
    ALLOCATOR_PROPERTIES request = StartingProperties(pin);
    HRESULT hr = DecideBufferSize(allocator, &request);
    if (FAILED(hr)) {
        return hr;
    }
    return pin->NotifyAllocator(allocator, FALSE);
}

// Tries the downstream pin's allocator first and falls back to a system one if there is none, if
// sizing it fails or if the pin refuses it. The caller receives one reference on success and null
// on failure.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    if (pin == nullptr || allocator == nullptr) {
        return E_POINTER;
    }
    *allocator = nullptr;
    ComPtr<IMemAllocator> theirs;
    // A success code with a null allocator also leads to the fallback.
    if (SUCCEEDED(pin->GetAllocator(theirs.Put())) && theirs) {
        if (SUCCEEDED(TryAllocator(pin, theirs.Get()))) {
            *allocator = theirs.Detach();
            return S_OK;
        }
    }
    // A sink without an allocator of its own, or one that refused ours: a system allocator.
    ComPtr<IMemAllocator> ours;
    HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IMemAllocator, ours.PutVoid());
    if (FAILED(hr)) {
        return hr;
    }
    hr = TryAllocator(pin, ours.Get());
    if (FAILED(hr)) {
        return hr;
    }
    *allocator = ours.Detach();
    return S_OK;
}

// GetBuffer hands out samples only from a committed allocator, so this must come before the first
// GetDeliveryBuffer.
HRESULT CBaseOutputPin::Active() {
    if (!m_pAllocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
    if (!m_pAllocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    // Also wakes a worker waiting in GetBuffer.
    return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                          REFERENCE_TIME* stop, DWORD flags) {
    if (sample == nullptr) {
        return E_POINTER;
    }
    *sample = nullptr;
    if (!m_pAllocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    // Can block while the samples are all in use, until one is released or Inactive decommits the
    // allocator.
    return m_pAllocator->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
    if (!m_pInputPin) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_pInputPin->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    if (!m_Connected) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    if (!m_Connected) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    if (!m_Connected) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    if (!m_Connected) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected->NewSegment(start, stop, rate);
}
