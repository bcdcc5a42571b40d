#pragma once
#include <windows.h>
#include <strmif.h>

#include "obaudio/win/com_ptr.h"

class CBasePin;

// IEnumMediaTypes over a pin's GetMediaType positions 0, 1, ... until one answers other than
// S_OK. Holds a reference on the pin (and so on its filter).
class CEnumMediaTypes : public IEnumMediaTypes {
public:
    CEnumMediaTypes(CBasePin* pin, ULONG position = 0);
    CEnumMediaTypes(const CEnumMediaTypes&) = delete;
    CEnumMediaTypes& operator=(const CEnumMediaTypes&) = delete;
    virtual ~CEnumMediaTypes();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IEnumMediaTypes
    HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** out) override;

private:
    volatile LONG refs_ = 1;
    CBasePin* pin_;
    ob::win::ComPtr<IPin> pinRef_;
    ULONG position_;
};
