/*
 * Hands out a pin's media types one position at a time, asking the pin anew on each step instead
 * of keeping a list. Next and Skip share position_ and advance it only past a position that
 * answered S_OK, so at the end it stays put. Clone passes the pin and position on to a new object
 * with its own count and pin reference.
 */
#include "dshow_base/enum_media_types.h"

#include <new>

#include "dshow_base/base_pin.h"

using ob::win::ComPtr;

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, ULONG position)
    : pin_(pin), pinRef_(ComPtr<IPin>::Share(static_cast<IPin*>(pin))), position_(position) {
    ob::ds::AddLiveObject();
}

CEnumMediaTypes::~CEnumMediaTypes() {
    ob::ds::RemoveLiveObject();
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEnumMediaTypes)) {
        return ob::ds::GetInterface(static_cast<IEnumMediaTypes*>(this), out);
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CEnumMediaTypes::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

ULONG STDMETHODCALLTYPE CEnumMediaTypes::Release() {
    const LONG r = InterlockedDecrement(&refs_);
    if (r == 0) {
        delete this;
    }
    return static_cast<ULONG>(r);
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types,
                                                ULONG* fetched) {
    if (types == nullptr) {
        return E_POINTER;
    }
    if (count > 1 && fetched == nullptr) {
        return E_INVALIDARG;
    }
    ULONG n = 0;
    while (n < count) {
        CMediaType type;
        if (pin_->GetMediaType(static_cast<int>(position_), &type) != S_OK) {
            break;
        }
        AM_MEDIA_TYPE* copy = ob::ds::CreateMediaType(&type);
        // Out of memory undoes the whole call: starting at position 4 with two types stored,
        // position_ goes from 6 back to 4, so a retry gets the same types.
        if (copy == nullptr) {
            // Hand back nothing half done.
            for (ULONG i = 0; i < n; ++i) {
                ob::ds::DeleteMediaType(types[i]);
                types[i] = nullptr;
            }
            position_ -= n;
            if (fetched != nullptr) {
                *fetched = 0;
            }
            return E_OUTOFMEMORY;
        }
        types[n++] = copy;
        ++position_;
    }
    if (fetched != nullptr) {
        *fetched = n;
    }
    // With two types left, Next(3) stores two, reports 2 and returns S_FALSE; a count of 0 gives
    // S_OK.
    return n == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Skip(ULONG count) {
    while (count > 0) {
        CMediaType type;
        if (pin_->GetMediaType(static_cast<int>(position_), &type) != S_OK) {
            return S_FALSE;
        }
        ++position_;
        --count;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Reset() {
    position_ = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Clone(IEnumMediaTypes** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = new (std::nothrow) CEnumMediaTypes(pin_, position_);
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}
