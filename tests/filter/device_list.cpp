/*
 * Lists a DirectShow device category through the system device enumerator, and writes or deletes
 * category entries straight in the registry. A listing walks the category's monikers and reads
 * each one's property bag; the search by name filters a new listing on each call. Adding and
 * removing build the same key path from category and instance, so an entry has to be removed with
 * the pair it was added under. COM must be initialised on the calling thread before a listing.
 */
#include "tests/filter/device_list.h"
#include "tests/support/registry_reads.h"

namespace ob::test {

using win::ComPtr;

namespace {

// Gives nullopt for a failed read, a value of another type or a null string; an empty string still
// counts as a value.
std::optional<std::wstring> ReadString(IPropertyBag* bag, const wchar_t* property) {
    VARIANT v;
    VariantInit(&v);
    std::optional<std::wstring> out;
    if (SUCCEEDED(bag->Read(property, &v, nullptr)) && v.vt == VT_BSTR && v.bstrVal != nullptr) {
        out = std::wstring(v.bstrVal);
    }
    VariantClear(&v);
    return out;
}

} // namespace

std::vector<DeviceEntry> ListCategory(const CLSID& category) {
    std::vector<DeviceEntry> out;
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ICreateDevEnum, devices.PutVoid()))) {
        return out;
    }
    ComPtr<IEnumMoniker> monikers;
    // An empty category answers S_FALSE, which is a success code, so the result is compared with
    // S_OK.
    if (devices->CreateClassEnumerator(category, monikers.Put(), 0) != S_OK || !monikers) {
        return out;
    }
    ComPtr<IMoniker> m;
    while (monikers->Next(1, m.Put(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) {
            continue;
        }
        DeviceEntry e;
        e.friendlyName = ReadString(bag.Get(), L"FriendlyName").value_or(L"");
        // A missing or malformed CLSID leaves clsid empty; the entry is listed all the same.
        if (auto text = ReadString(bag.Get(), L"CLSID")) {
            CLSID id;
            if (SUCCEEDED(CLSIDFromString(text->c_str(), &id))) {
                e.clsid = id;
            }
        }
        e.moniker = m;
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<DeviceEntry> FindDevices(const CLSID& category, const std::wstring& name) {
    std::vector<DeviceEntry> out;
    for (auto& e : ListCategory(category)) {
        if (e.friendlyName == name) {
            out.push_back(std::move(e));
        }
    }
    return out;
}

namespace {

std::wstring InstanceKey(const CLSID& category, const std::wstring& instance) {
    return ClassKey(category) + L"\\Instance\\" + instance;
}

LSTATUS SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
    // The size is in bytes and includes the terminator: 4 characters give (4 + 1) * 2 = 10.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

} // namespace

HRESULT AddCategoryEntry(const CLSID& category, const std::wstring& instance,
                         const std::wstring& name, const CLSID& clsid) {
    HKEY key = nullptr;
    LSTATUS s = RegCreateKeyExW(HKEY_CLASSES_ROOT, InstanceKey(category, instance).c_str(), 0,
                                nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (s != ERROR_SUCCESS) {
        return HRESULT_FROM_WIN32(s);
    }
    wchar_t clsidText[40] = {};
    StringFromGUID2(clsid, clsidText, 40);
    s = SetString(key, L"FriendlyName", name);
    if (s == ERROR_SUCCESS) {
        s = SetString(key, L"CLSID", clsidText);
    }
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(s);
}

HRESULT RemoveCategoryEntry(const CLSID& category, const std::wstring& instance) {
    return HRESULT_FROM_WIN32(
        RegDeleteTreeW(HKEY_CLASSES_ROOT, InstanceKey(category, instance).c_str()));
}

} // namespace ob::test
