#pragma once
#include "dshow_base/factory_template.h"
#include "dshow_base/module_instance.h"

// The class factory of one template of g_Templates.
class CClassFactory : public IClassFactory {
public:
    explicit CClassFactory(const CFactoryTemplate* factoryTemplate);
    CClassFactory(const CClassFactory&) = delete;
    CClassFactory& operator=(const CClassFactory&) = delete;
    virtual ~CClassFactory();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IClassFactory
    HRESULT STDMETHODCALLTYPE CreateInstance(LPUNKNOWN outer, REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

    // Server locks held now (LockServer TRUE minus FALSE).
    static LONG LockCount();

private:
    volatile LONG refs_ = 0;
    const CFactoryTemplate* template_;
};

namespace ob::ds {

// DllGetClassObject over g_Templates: IUnknown and IClassFactory only (else E_NOINTERFACE),
// a class not in the table CLASS_E_CLASSNOTAVAILABLE.
HRESULT BaseDllGetClassObject(REFCLSID clsid, REFIID iid, void** out);
// DllCanUnloadNow: S_OK only while no object lives and no server lock is held, else S_FALSE.
HRESULT BaseDllCanUnloadNow();

} // namespace ob::ds
