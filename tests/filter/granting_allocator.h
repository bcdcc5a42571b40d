#pragma once
#include <windows.h>
#include <dshow.h>

namespace ob::test {

// A stand-in allocator that grants what it was told to, for the pin's buffer sizing.
class GrantingAllocator : public IMemAllocator {
public:
    // SetProperties answers result; on success it grants cBuffers/cbBuffer as given (a value
    // below 0 grants what was asked).
    GrantingAllocator(HRESULT result, long grantBuffers, long grantBytes)
        : result_(result), grantBuffers_(grantBuffers), grantBytes_(grantBytes) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request,
                                            ALLOCATOR_PROPERTIES* actual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* props) override;
    HRESULT STDMETHODCALLTYPE Commit() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Decommit() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*,
                                        DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample*) override { return E_NOTIMPL; }

    ALLOCATOR_PROPERTIES lastRequest = {};
    int calls = 0;

private:
    HRESULT result_;
    long grantBuffers_;
    long grantBytes_;
    ALLOCATOR_PROPERTIES granted_ = {};
};

} // namespace ob::test
