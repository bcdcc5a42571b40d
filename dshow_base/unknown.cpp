#include "dshow_base/unknown.h"

namespace ob::ds {

namespace {
volatile LONG g_liveObjects = 0;
} // namespace

LONG LiveObjectCount() {
    return InterlockedCompareExchange(&g_liveObjects, 0, 0);
}
void AddLiveObject() {
    InterlockedIncrement(&g_liveObjects);
}
void RemoveLiveObject() {
    InterlockedDecrement(&g_liveObjects);
}

HRESULT GetInterface(IUnknown* itf, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = itf;
    itf->AddRef();
    return S_OK;
}

} // namespace ob::ds

CUnknown::CUnknown(const wchar_t* /*name*/, LPUNKNOWN outer)
    : owner_(outer != nullptr ? outer : NonDelegatingUnknown()) {
    ob::ds::AddLiveObject();
}

CUnknown::~CUnknown() {
    ob::ds::RemoveLiveObject();
}

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown)) {
        // The non-delegating unknown, so that an aggregating object can reach this object's
        // interfaces and its reference count.
        return ob::ds::GetInterface(NonDelegatingUnknown(), out);
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() {
    const LONG r = InterlockedIncrement(&m_cRef);
    return static_cast<ULONG>(r > 1 ? r : 1);
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
    const LONG r = InterlockedDecrement(&m_cRef);
    if (r == 0) {
        // A reference taken and dropped again while the destructor runs must not delete the
        // object twice.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(r > 1 ? r : 1);
}
