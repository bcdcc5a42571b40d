// A module that Windows loads but whose registration fails halfway, as when the registry
// refuses a write: it first points the module's five classes at itself, as a registration
// does, then reports access denied. Packed under the module's name into a setup program, it
// stands for an installation whose registration fails.
#include <windows.h>

#include <string>

#include "obaudio/line_table.h"

namespace {

HMODULE g_module = nullptr;

void PointClassHere(const ob::ClassId& classId, const std::wstring& path) {
    wchar_t text[40] = {};
    StringFromGUID2(classId, text, 40);
    const std::wstring key = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
    RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, path.c_str(),
                    static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD, LPVOID) {
    g_module = module;
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH);
    for (const ob::LineInfo& line : ob::kLineTable) {
        PointClassHere(line.classId, std::wstring(path, n));
    }
    PointClassHere(ob::kPropertyPageClassId, std::wstring(path, n));
    return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
}
