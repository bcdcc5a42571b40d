#pragma once
#include <windows.h>
#include <unknwn.h>

// The IUnknown of an object seen from inside: when the object is aggregated, its interfaces
// pass QueryInterface, AddRef and Release to the outer object, and only the outer object calls
// these. Same vtable shape as IUnknown, so a pointer to it can be handed out as the IUnknown
// that an aggregating object keeps.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Base of every COM object of the module: the reference count, the owning unknown (the outer
// object when aggregated, else itself) and the module's count of live objects.
class CUnknown : public INonDelegatingUnknown {
public:
    // name: an object name for debugging, may be null. outer: the aggregating object or null.
    CUnknown(const wchar_t* name, LPUNKNOWN outer);
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;
    virtual ~CUnknown();

    // The unknown to which the added interfaces pass their IUnknown methods.
    LPUNKNOWN GetOwner() const { return owner_; }
    // This object's own non-delegating unknown, as an IUnknown pointer.
    LPUNKNOWN NonDelegatingUnknown() {
        return reinterpret_cast<LPUNKNOWN>(static_cast<INonDelegatingUnknown*>(this));
    }

    // Answers IUnknown with the non-delegating unknown; derived classes add their interfaces.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    // Deletes the object when the count reaches zero.
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

protected:
    volatile LONG m_cRef = 0;

private:
    LPUNKNOWN owner_;
};

namespace ob::ds {

// Objects of the module alive now (every CUnknown and every class factory).
LONG LiveObjectCount();
void AddLiveObject();
void RemoveLiveObject();

// Hands out an interface pointer with a reference added: *out = itf, S_OK (E_POINTER for null).
HRESULT GetInterface(IUnknown* itf, void** out);
template <typename I> HRESULT GetInterface(I* itf, void** out) {
    return GetInterface(static_cast<IUnknown*>(itf), out);
}

} // namespace ob::ds

// Passes the IUnknown methods of the interfaces a class adds to the object's owning unknown.
// Put it in the public part of every class that derives from CUnknown and from interfaces.
#define DECLARE_IUNKNOWN                                                                           \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {                    \
        return GetOwner()->QueryInterface(iid, out);                                               \
    }                                                                                              \
    ULONG STDMETHODCALLTYPE AddRef() override {                                                    \
        return GetOwner()->AddRef();                                                               \
    }                                                                                              \
    ULONG STDMETHODCALLTYPE Release() override {                                                   \
        return GetOwner()->Release();                                                              \
    }
