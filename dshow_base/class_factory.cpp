/*
 * Does the work behind a COM module's class lookup and unload check. BaseDllGetClassObject
 * searches g_Templates for the class ID and returns a new CClassFactory tied to the matching
 * entry, through which CreateInstance then builds objects. Unloading is allowed once both the
 * live-object count, which a factory joins for its lifetime, and the LockServer count are 0.
 */
#include "dshow_base/class_factory.h"

#include <new>

namespace {
volatile LONG g_serverLocks = 0;
} // namespace

CClassFactory::CClassFactory(const CFactoryTemplate* factoryTemplate) : template_(factoryTemplate) {
    // A factory handed out keeps the module loaded like any other object.
    ob::ds::AddLiveObject();
}

CClassFactory::~CClassFactory() {
    ob::ds::RemoveLiveObject();
}

HRESULT STDMETHODCALLTYPE CClassFactory::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CClassFactory::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

ULONG STDMETHODCALLTYPE CClassFactory::Release() {
    // Kept in a local because refs_ is gone once the object has deleted itself.
    const LONG r = InterlockedDecrement(&refs_);
    if (r == 0) {
        delete this;
    }
    return static_cast<ULONG>(r);
}

HRESULT STDMETHODCALLTYPE CClassFactory::CreateInstance(LPUNKNOWN outer, REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    // An aggregated object can only hand its non-delegating unknown to the outer object.
    if (outer != nullptr && !IsEqualIID(iid, IID_IUnknown)) {
        return E_NOINTERFACE;
    }
    HRESULT hr = S_OK;
    CUnknown* object = nullptr;
    try {
        object = template_->CreateInstance(outer, &hr);
    } catch (...) {
        object = nullptr;
        hr = E_OUTOFMEMORY;
    }
    // Null with a success code in hr is still a failure and is reported as E_OUTOFMEMORY.
    if (object == nullptr) {
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    }
    // The object's count goes from 0 to 1 and back: a failed construction or a refused
    // interface deletes it.
    object->NonDelegatingAddRef();
    if (SUCCEEDED(hr)) {
        hr = object->NonDelegatingQueryInterface(iid, out);
    }
    // On success the reference that the query took for the caller keeps the object alive past this
    // release.
    object->NonDelegatingRelease();
    if (FAILED(hr)) {
        *out = nullptr;
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE CClassFactory::LockServer(BOOL lock) {
    if (lock) {
        InterlockedIncrement(&g_serverLocks);
    } else {
        // An unbalanced unlock must not leave the count below zero (the module would then
        // never unload).
        LONG seen = InterlockedCompareExchange(&g_serverLocks, 0, 0);
        // Retries with whatever another thread left: if seen is 2 but the count has dropped to 1,
        // the exchange changes nothing and returns 1, and the next pass tries 1 to 0.
        while (seen > 0) {
            const LONG prior = InterlockedCompareExchange(&g_serverLocks, seen - 1, seen);
            if (prior == seen) {
                break;
            }
            seen = prior;
        }
    }
    return S_OK;
}

LONG CClassFactory::LockCount() {
    // Exchanging 0 for 0 leaves the value as it is, which makes this an atomic read.
    return InterlockedCompareExchange(&g_serverLocks, 0, 0);
}

namespace ob::ds {

HRESULT BaseDllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    // Lets through only the interfaces a factory has, so the pointer can be stored below without a
    // query.
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) {
        return E_NOINTERFACE;
    }
    for (int i = 0; i < g_cTemplates; ++i) {
        if (g_Templates[i].IsClassID(clsid)) {
            auto* factory = new (std::nothrow) CClassFactory(&g_Templates[i]);
            if (factory == nullptr) {
                return E_OUTOFMEMORY;
            }
            // This reference belongs to the caller.
            factory->AddRef();
            *out = static_cast<IClassFactory*>(factory);
            return S_OK;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT BaseDllCanUnloadNow() {
    return (LiveObjectCount() == 0 && CClassFactory::LockCount() == 0) ? S_OK : S_FALSE;
}

} // namespace ob::ds
