/*
 * Lists a filter's pins as they were when the enumerator was made. The constructor copies the pins
 * under the filter's state lock; after that Next, Skip and Reset only move position_ over that
 * private list, without the lock. Clone copies list and position, so both objects then advance
 * independently.
 */
#include "dshow_base/enum_pins.h"

#include <new>

#include "dshow_base/base_pin.h"
#include "dshow_base/source.h"

using ob::win::ComPtr;

CEnumPins::CEnumPins(CSource* filter)
    : filter_(ComPtr<IBaseFilter>::Share(static_cast<IBaseFilter*>(filter))) {
    ob::ds::AddLiveObject();
    // Keeps the pin count and the GetPin calls below consistent with each other.
    CAutoLock lock(filter->pStateLock());
    const int n = filter->GetPinCount();
    try {
        for (int i = 0; i < n; ++i) {
            pins_.push_back(ComPtr<IPin>::Share(static_cast<IPin*>(filter->GetPin(i))));
        }
    } catch (...) {
        // Out of memory: enumerates what fitted.
    }
}

CEnumPins::CEnumPins(const CEnumPins& other)
    : IEnumPins(), filter_(other.filter_), position_(other.position_) {
    // The copy is an object of its own, so it must be counted too: its destructor will take one
    // off.
    ob::ds::AddLiveObject();
    try {
        pins_ = other.pins_;
    } catch (...) {
        pins_.clear();
    }
}

CEnumPins::~CEnumPins() {
    ob::ds::RemoveLiveObject();
}

HRESULT STDMETHODCALLTYPE CEnumPins::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEnumPins)) {
        return ob::ds::GetInterface(static_cast<IEnumPins*>(this), out);
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CEnumPins::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

ULONG STDMETHODCALLTYPE CEnumPins::Release() {
    const LONG r = InterlockedDecrement(&refs_);
    if (r == 0) {
        delete this;
    }
    return static_cast<ULONG>(r);
}

HRESULT STDMETHODCALLTYPE CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
    if (pins == nullptr) {
        return E_POINTER;
    }
    // Several at a time need the count back.
    if (count > 1 && fetched == nullptr) {
        return E_INVALIDARG;
    }
    ULONG n = 0;
    while (n < count && position_ < pins_.size()) {
        // Detaches a temporary copy, so the caller gets a reference of its own while the list
        // keeps its reference for Reset and clones.
        pins[n++] = ComPtr<IPin>(pins_[position_++]).Detach();
    }
    if (fetched != nullptr) {
        *fetched = n;
    }
    return n == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Skip(ULONG count) {
    // Comparing with what is left avoids overflow in the addition. With 3 pins at position 1,
    // Skip(2) ends at 3 with S_OK, and Skip(5) ends at 3 with S_FALSE.
    const size_t left = pins_.size() - position_;
    if (count > left) {
        position_ = pins_.size();
        return S_FALSE;
    }
    position_ += count;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Reset() {
    position_ = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Clone(IEnumPins** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = new (std::nothrow) CEnumPins(*this);
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}
