/*
 * Declares a reference-counted pin enumerator that deletes itself when its count reaches zero, so
 * it must be created with new. The copy constructor serves Clone and starts a fresh count instead
 * of copying refs_.
 */
#pragma once
#include <windows.h>
#include <strmif.h>

#include <vector>

#include "obaudio/win/com_ptr.h"

class CSource;

// IEnumPins over a snapshot of a filter's pins. Holds a reference on the filter.
class CEnumPins : public IEnumPins {
public:
    explicit CEnumPins(CSource* filter);
    CEnumPins(const CEnumPins& other);
    CEnumPins& operator=(const CEnumPins&) = delete;
    virtual ~CEnumPins();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IEnumPins
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** out) override;

private:
    volatile LONG refs_ = 1;
    ob::win::ComPtr<IBaseFilter> filter_;
    std::vector<ob::win::ComPtr<IPin>> pins_;
    // Index of the next pin to hand out; it equals pins_.size() at the end.
    size_t position_ = 0;
};
