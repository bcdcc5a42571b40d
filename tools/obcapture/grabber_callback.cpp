/*
 * Lets a callback object on its owner's stack be handed out as a COM interface: the count is kept
 * for its return values and frees nothing.
 */
#include "tools/obcapture/grabber_callback.h"

namespace ob::capture {

STDMETHODIMP StackGrabberCallback::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISampleGrabberCB)) {
        *out = static_cast<ISampleGrabberCB*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The added 1 stands for the owner's own hold, so a balanced Release returns 1, not 0.
STDMETHODIMP_(ULONG) StackGrabberCallback::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&refs_)) + 1;
}

STDMETHODIMP_(ULONG) StackGrabberCallback::Release() {
    return static_cast<ULONG>(InterlockedDecrement(&refs_)) + 1;
}

STDMETHODIMP StackGrabberCallback::SampleCB(double, IMediaSample*) {
    return E_NOTIMPL;
}

} // namespace ob::capture
