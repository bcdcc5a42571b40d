/*
 * Answers an allocator negotiation from values fixed at construction and records the last request
 * for inspection. GetProperties repeats the latest grant, all zeros until SetProperties has
 * succeeded. Reference counts are constants, so lifetime stays with the creator.
 */
#include "tests/filter/granting_allocator.h"

namespace ob::test {

HRESULT STDMETHODCALLTYPE GrantingAllocator::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMemAllocator)) {
        *out = static_cast<IMemAllocator*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE GrantingAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                                           ALLOCATOR_PROPERTIES* actual) {
    ++calls;
    if (request == nullptr || actual == nullptr) {
        return E_POINTER;
    }
    lastRequest = *request;
    if (FAILED(result_)) {
        return result_;
    }
    // With grantBuffers_ at -1 a request for 4 buffers is granted 4; with 0 it is granted 0.
    granted_ = *request;
    if (grantBuffers_ >= 0) {
        granted_.cBuffers = grantBuffers_;
    }
    if (grantBytes_ >= 0) {
        granted_.cbBuffer = grantBytes_;
    }
    *actual = granted_;
    return result_;
}

HRESULT STDMETHODCALLTYPE GrantingAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
    if (props == nullptr) {
        return E_POINTER;
    }
    *props = granted_;
    return S_OK;
}

} // namespace ob::test
