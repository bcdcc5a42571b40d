// A filter module with its own class table, for the registration tests.
#include <new>

#include "dshow_base/class_factory.h"
#include "dshow_base/dll_entry.h"
#include "dshow_base/registration.h"
#include "dshow_base/source.h"
#include "test_module_ids.h"

namespace {

class ModuleFilter : public CSource {
public:
    ModuleFilter(LPUNKNOWN outer, const CLSID& clsid) : CSource(L"module filter", outer, clsid) {}
};

// The class ID is a template argument so that each table row gets its own plain function of the
// factory signature, while the object still learns which class it was made as.
template <const CLSID* Clsid> CUnknown* Create(LPUNKNOWN outer, HRESULT* hr) {
    auto* object = new (std::nothrow) ModuleFilter(outer, *Clsid);
    // The constructor takes no result argument, so a failed allocation is the one error reported
    // here; otherwise *hr keeps the caller's value.
    if (object == nullptr) {
        *hr = E_OUTOFMEMORY;
    }
    return object;
}

const AMOVIESETUP_MEDIATYPE kPinTypes[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kPinTypes}};
// The setup data is a chain of pointers, kSetup to kPins to kPinTypes, so all three must have
// static lifetime.
const AMOVIESETUP_FILTER kSetup = {&ob::test::kModuleFilterClsid, ob::test::kModuleFilterName,
                                   MERIT_DO_NOT_USE, 1, kPins};

} // namespace

// The rows differ in their last field: one carries setup data and the other null, so registration
// meets both kinds of class.
const CFactoryTemplate g_Templates[] = {
    {ob::test::kModuleFilterName, &ob::test::kModuleFilterClsid,
     Create<&ob::test::kModuleFilterClsid>, nullptr, &kSetup},
    {ob::test::kModulePlainName, &ob::test::kModulePlainClsid, Create<&ob::test::kModulePlainClsid>,
     nullptr, nullptr},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    return DllEntryPoint(module, reason, reserved);
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    return ob::ds::BaseDllGetClassObject(clsid, iid, out);
}

STDAPI DllCanUnloadNow() {
    return ob::ds::BaseDllCanUnloadNow();
}

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer() {
    return AMovieDllRegisterServer2(FALSE);
}
