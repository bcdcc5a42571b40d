#include "tools/obdoctor/view_lines_probe.h"

#include "obaudio/win/reg_key.h"

#include <windows.h>

namespace ob::doctor {

namespace {

// The audio input category's entries, one key per device, each with the CLSID it creates.
constexpr const wchar_t* kAudioInputEntries =
    L"CLSID\\{33D9A762-90C8-11D0-BD43-00A0C911CE86}\\Instance";

} // namespace

LineSet ProbeLines32() {
    LineSet lines{};
    const win::OwnedRegKey entries =
        win::OwnedRegKey::Open(HKEY_CLASSES_ROOT, kAudioInputEntries,
                               KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, KEY_WOW64_32KEY);
    if (!entries) {
        return lines;
    }
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name / sizeof name[0];
        if (RegEnumKeyExW(entries.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        wchar_t text[64] = {};
        DWORD bytes = sizeof text - sizeof(wchar_t);
        CLSID clsid{};
        if (RegGetValueW(entries.Get(), name, L"CLSID", RRF_RT_REG_SZ, nullptr, text, &bytes) !=
                ERROR_SUCCESS ||
            FAILED(CLSIDFromString(text, &clsid))) {
            continue;
        }
        // By class, as the 64-bit check does: an entry of another product is not ours.
        for (LineIndex l = 0; l < kLineCount; ++l) {
            lines[static_cast<size_t>(l)] |= IsEqualCLSID(clsid, kLineTable[l].classId) != 0;
        }
    }
    return lines;
}

} // namespace ob::doctor
