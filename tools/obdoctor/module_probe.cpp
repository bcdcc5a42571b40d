#include "tools/obdoctor/module_probe.h"

#include "obaudio/line_table.h"
#include "obaudio/win/handle.h"
#include "obaudio/win/reg_key.h"
#include "tools/obdoctor/text_codes.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace ob::doctor {

namespace {

// The file a class's InprocServer32 names in a registry view, or nothing. RRF_RT_REG_SZ takes
// REG_EXPAND_SZ too, with its variables expanded.
std::optional<std::wstring> RegisteredServer(const CLSID& clsid, REGSAM view) {
    // A GUID in braces takes 38 characters and its terminating null one more, so 40 suffice.
    wchar_t guid[40] = {};
    StringFromGUID2(clsid, guid, 40);
    const std::wstring path = std::wstring(L"CLSID\\") + guid + L"\\InprocServer32";
    const win::OwnedRegKey key =
        win::OwnedRegKey::Open(HKEY_CLASSES_ROOT, path.c_str(), KEY_QUERY_VALUE, view);
    if (!key) {
        return std::nullopt;
    }
    std::wstring value(MAX_PATH, L'\0');
    // An expanded value may need more room than the stored one: grow and ask again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Set anew in each round, because the call overwrites it with the size it used or wants.
        DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        const LSTATUS status =
            RegGetValueW(key.Get(), nullptr, nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &bytes);
        if (status == ERROR_MORE_DATA) {
            // At least doubles the buffer, so the four attempts offer 260, 520, 1040 and 2080
            // characters or more. A value that still does not fit counts as not registered.
            value.resize(std::max<size_t>(value.size() * 2, bytes / sizeof(wchar_t) + 1));
            continue;
        }
        if (status != ERROR_SUCCESS) {
            return std::nullopt;
        }
        // Cuts the padding after the text, which would otherwise stay in the string and spoil
        // joins and comparisons. An empty value names no file and is treated like a missing one.
        value.resize(wcsnlen(value.c_str(), value.size()));
        if (value.empty()) {
            return std::nullopt;
        }
        return value;
    }
    return std::nullopt;
}

// Compares the spelling without regard to case and resolves nothing: a short 8.3 name and the long
// name of the same file count as different.
bool SamePath(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The file's first bytes; false when it cannot be opened or read.
bool ReadHead(const std::wstring& path, std::vector<uint8_t>& head) {
    // Sharing everything lets the open succeed beside programs that hold the file open for writing
    // or deletion.
    win::OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return false;
    }
    head.resize(kModuleHeadBytes);
    DWORD got = 0;
    if (!ReadFile(file.Get(), head.data(), static_cast<DWORD>(head.size()), &got, nullptr)) {
        return false;
    }
    // A file shorter than the head leaves only the bytes really read, so PeMachine never sees the
    // zero padding as content.
    head.resize(got);
    return true;
}

std::optional<FileVersion> ReadVersion(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> block(size);
    void* fixed = nullptr;
    UINT fixedBytes = 0;
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", &fixed, &fixedBytes) || fixed == nullptr ||
        fixedBytes < sizeof(VS_FIXEDFILEINFO)) {
        return std::nullopt;
    }
    // This points into block, so the numbers must be taken out before block goes out of scope.
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    if (info->dwSignature != 0xFEEF04BD) {
        return std::nullopt;
    }
    return FileVersionFromParts(info->dwFileVersionMS, info->dwFileVersionLS);
}

} // namespace

ModuleProbe ProbeModule(int viewBits) {
    ModuleProbe probe;
    ModuleFacts& f = probe.facts;
    f.viewBits = viewBits;
    // The flag names the view outright, so the result does not depend on the bitness of this
    // program.
    const REGSAM view = viewBits == 32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    const std::optional<std::wstring> path = RegisteredServer(kLineTable[0].classId, view);
    if (!path) {
        return probe;
    }
    probe.path = *path;
    f.registered = true;
    f.path = Utf8FromWide(*path);
    const DWORD attributes = GetFileAttributesW(path->c_str());
    f.fileExists =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    std::vector<uint8_t> head;
    // The short circuit matters: a path that is missing or is a folder is never opened.
    f.fileReadable = f.fileExists && ReadHead(*path, head);
    if (f.fileReadable) {
        f.machine = PeMachine(head);
        f.version = ReadVersion(*path);
    }
    const CLSID others[] = {kLineTable[1].classId, kLineTable[2].classId, kLineTable[3].classId,
                            kPropertyPageClassId};
    for (const CLSID& clsid : others) {
        const std::optional<std::wstring> other = RegisteredServer(clsid, view);
        // A class without a server and one naming another file both add 1, so the count runs from
        // 0 to 4.
        f.classesElsewhere += other && SamePath(*other, *path) ? 0 : 1;
    }
    return probe;
}

} // namespace ob::doctor
