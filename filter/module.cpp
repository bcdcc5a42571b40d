// The module's entry point and exports.
#include <windows.h>

#include "dshow_base/class_factory.h"
#include "dshow_base/dll_entry.h"
#include "dshow_base/registration.h"
#include "filter/line_registration.h"
#include "filter/module_handle.h"
#include "obaudio/line_table.h"

extern "C" {

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    ob::SetFilterModuleHandle(module);
    return DllEntryPoint(module, reason, reserved);
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    return ob::ds::BaseDllGetClassObject(clsid, iid, out);
}

STDAPI DllCanUnloadNow() {
    return ob::ds::BaseDllCanUnloadNow();
}

// The module's classes, then line 1 in the audio input category.
STDAPI DllRegisterServer() {
    const HRESULT hr = AMovieDllRegisterServer2(TRUE);
    if (FAILED(hr)) {
        return hr;
    }
    return ob::RegisterLine(&ob::kLineTable[0].classId);
}

// Reports line 1's result; lines 2 to 4 are removed whatever happened to line 1.
STDAPI DllUnregisterServer() {
    HRESULT hr = AMovieDllRegisterServer2(FALSE);
    if (SUCCEEDED(hr)) {
        hr = ob::UnregisterLine(&ob::kLineTable[0].classId);
    }
    for (int i = 1; i < ob::kLineCount; ++i) {
        if (SUCCEEDED(AMovieDllRegisterServer2(FALSE))) {
            ob::UnregisterLine(&ob::kLineTable[i].classId);
        }
    }
    return hr;
}

} // extern "C"
