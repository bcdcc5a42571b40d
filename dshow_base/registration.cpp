/*
 * Writes and removes the registry entries for the classes in g_Templates, and their filter mapper
 * entries where setup data exists. Registering finds the module path first, writes the server keys
 * for the templates in turn, then calls the mapper; unregistering takes the mapper entries out
 * before the keys. Both directions stop at the first failure and roll nothing back, so a failed
 * run can leave part of the work done. Registry statuses become HRESULTs on the way up, and the
 * entry point turns exceptions into an HRESULT too.
 */
#include "dshow_base/registration.h"

#include <strmif.h>
#include <dshow.h>

#include <string>

#include "dshow_base/factory_template.h"
#include "dshow_base/filter_setup.h"
#include "dshow_base/module_instance.h"
#include "obaudio/win/com_ptr.h"
#include "obaudio/win/reg_key.h"

using ob::win::ComPtr;
using ob::win::OwnedRegKey;

namespace {

// Access denied, status 5, becomes 0x80070005, for instance.
HRESULT FromStatus(LSTATUS status) {
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

// "CLSID\{...}" for a class identifier.
std::wstring ClassKeyPath(const CLSID& clsid) {
    // A GUID in this form takes 38 characters plus the terminator, so 40 is enough and the
    // conversion can't fail for size.
    wchar_t text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

// A null name sets the key's default value. The byte count includes the terminator: "Both" is
// stored as (4 + 1) * 2 = 10 bytes.
HRESULT SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
    return FromStatus(RegSetValueExW(key, name, 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
}

// An existing key is opened rather than refused, so registering again overwrites the old values.
// On failure the key ends up holding null.
HRESULT CreateKey(HKEY parent, const std::wstring& path, OwnedRegKey& key) {
    HKEY created = nullptr;
    const LSTATUS status =
        RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &created, nullptr);
    key.Reset(created);
    return FromStatus(status);
}

HRESULT RegisterServer(const CFactoryTemplate& t, const std::wstring& modulePath) {
    OwnedRegKey classKey;
    HRESULT hr = CreateKey(HKEY_CLASSES_ROOT, ClassKeyPath(*t.m_ClsID), classKey);
    if (FAILED(hr)) {
        return hr;
    }
    hr = SetString(classKey.Get(), nullptr, t.m_Name != nullptr ? t.m_Name : L"");
    if (FAILED(hr)) {
        return hr;
    }
    // A subkey of the class key, which is why deleting the class key's whole tree is enough to
    // unregister.
    OwnedRegKey serverKey;
    hr = CreateKey(classKey.Get(), L"InprocServer32", serverKey);
    if (FAILED(hr)) {
        return hr;
    }
    hr = SetString(serverKey.Get(), nullptr, modulePath);
    if (FAILED(hr)) {
        return hr;
    }
    return SetString(serverKey.Get(), L"ThreadingModel", L"Both");
}

HRESULT UnregisterServer(const CFactoryTemplate& t) {
    const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKeyPath(*t.m_ClsID).c_str());
    // Already gone counts as removed, so that unregistering twice succeeds.
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) {
        return S_OK;
    }
    return FromStatus(status);
}

HRESULT ModulePath(std::wstring& path) {
    const HINSTANCE module = ob::ds::ModuleInstance();
    // Without the recorded handle GetModuleFileName would name the executable.
    if (module == nullptr) {
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    }
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW(module, buffer, MAX_PATH + 1);
    if (n == 0) {
        const DWORD error = GetLastError();
        return HRESULT_FROM_WIN32(error != 0 ? error : ERROR_MOD_NOT_FOUND);
    }
    // A truncated path returns the full buffer size, 261, while the longest path that fits returns
    // 260. Anything above MAX_PATH is therefore incomplete and must not reach the registry.
    if (n > MAX_PATH) {
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    path.assign(buffer, n);
    return S_OK;
}

// The filter mapper work, with COM initialised around it.
HRESULT MapperWork(bool registering) {
    const ob::win::ComInit com(COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE means the thread already runs COM in another apartment model, which still
    // allows the mapper to be created.
    if (FAILED(com.Result()) && com.Result() != RPC_E_CHANGED_MODE) {
        return com.Result();
    }
    // Declared after the COM initialisation so that it is released before that ends.
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = ob::ds::CreateFilterMapper(mapper);
    if (FAILED(hr)) {
        return hr;
    }
    for (int i = 0; i < g_cTemplates; ++i) {
        const AMOVIESETUP_FILTER* setup = g_Templates[i].m_pAMovieSetup_Filter;
        // Templates without setup data are plain COM classes with no mapper entry.
        if (setup == nullptr) {
            continue;
        }
        hr = registering ? ob::ds::RegisterFilterSetup(mapper.Get(), *setup)
                         : ob::ds::UnregisterFilterSetup(mapper.Get(), *g_Templates[i].m_ClsID);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT Register() {
    std::wstring path;
    HRESULT hr = ModulePath(path);
    if (FAILED(hr)) {
        return hr;
    }
    for (int i = 0; i < g_cTemplates; ++i) {
        hr = RegisterServer(g_Templates[i], path);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return MapperWork(true);
}

HRESULT Unregister() {
    std::wstring path;
    HRESULT hr = ModulePath(path);
    if (FAILED(hr)) {
        return hr;
    }
    hr = MapperWork(false);
    if (FAILED(hr)) {
        return hr;
    }
    for (int i = 0; i < g_cTemplates; ++i) {
        hr = UnregisterServer(g_Templates[i]);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

} // namespace

// The string work can throw; no exception may leave through this call.
HRESULT AMovieDllRegisterServer2(BOOL bRegister) {
    try {
        return bRegister ? Register() : Unregister();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
