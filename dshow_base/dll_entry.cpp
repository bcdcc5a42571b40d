/*
 * Runs the module's load and unload work. On attach the handle is stored before the templates'
 * init routines run, so they can already read it; on detach the same table is walked again from
 * index 0, skipping null routines.
 */
#include "dshow_base/dll_entry.h"

#include "dshow_base/factory_template.h"
#include "dshow_base/module_instance.h"

namespace {

void RunInitRoutines(BOOL loading) {
    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate& t = g_Templates[i];
        if (t.m_lpfnInit != nullptr) {
            t.m_lpfnInit(loading, t.m_ClsID);
        }
    }
}

} // namespace

BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(module);
        ob::ds::SetModuleInstance(module);
        RunInitRoutines(TRUE);
        break;
    case DLL_PROCESS_DETACH:
        RunInitRoutines(FALSE);
        break;
    default:
        break;
    }
    return TRUE;
}
