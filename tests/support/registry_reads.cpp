#include "tests/support/registry_reads.h"

#include "obaudio/win/reg_key.h"

namespace ob::test {

std::wstring GuidText(const GUID& guid) {
    // The text takes 38 characters and a terminator, so 40 always suffice.
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

std::wstring ClassKey(const CLSID& clsid) {
    return L"CLSID\\" + GuidText(clsid);
}

// Both read the view of the test program's own bitness, the one its module registers in.
bool KeyExists(const std::wstring& path) {
    return static_cast<bool>(
        win::OwnedRegKey::Open(HKEY_CLASSES_ROOT, path.c_str(), KEY_READ, win::kOwnRegistryView));
}

std::wstring ReadString(const std::wstring& path, const wchar_t* value) {
    const win::OwnedRegKey key = win::OwnedRegKey::Open(HKEY_CLASSES_ROOT, path.c_str(),
                                                        KEY_QUERY_VALUE, win::kOwnRegistryView);
    wchar_t text[1024] = {};
    // In bytes, not characters: 2046, which leaves the last zero in place.
    DWORD bytes = sizeof text - sizeof(wchar_t);
    if (!key || RegGetValueW(key.Get(), nullptr, value, RRF_RT_REG_SZ, nullptr, text, &bytes) !=
                    ERROR_SUCCESS) {
        return L"<none>";
    }
    return text;
}

} // namespace ob::test
