/*
 * Turns a zero-based line index into the path of the settings file beside that line's registered
 * module, and lends that file changed values for a while. The path from the registry lookup is
 * what Apply takes; Apply reads the whole file into memory, writes the new keys and only then
 * records in its members what Restore needs. Restore works from those members alone, so a failed
 * snapshot or first write leaves it nothing to do.
 */
#include "tools/oblatency/module_settings.h"

#include "obaudio/split_path.h"
#include "obaudio/win/ansi.h"
#include "obaudio/win/handle.h"
#include "settings/settings_file.h"

#include <objbase.h>
#include <windows.h>

namespace ob::latency {
namespace {

constexpr const char* kBufferKey = "iDefaultAllocatorMS";
// A settings file holds three short keys; anything much larger is not one to rewrite blindly.
constexpr DWORD kMaxKeptBytes = 1 << 20;

std::wstring ModuleKey(const ClassId& id) {
    // The braced text of a GUID takes 38 characters and a terminator, so 40 is enough.
    wchar_t text[40] = {};
    StringFromGUID2(id, text, 40);
    return std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
}

std::string ErrorText(const char* what, const std::string& path, DWORD error) {
    return std::string(what) + " " + path + " (error " + std::to_string(error) + ")";
}

} // namespace

bool RegisteredSettingsPath(LineIndex line, std::string& iniPath, std::string& why) {
    wchar_t module[MAX_PATH] = {};
    // RegGetValueW counts in bytes, not characters; a longer path fails there and is reported as a
    // missing module.
    DWORD bytes = sizeof module;
    const LSTATUS status =
        RegGetValueW(HKEY_CLASSES_ROOT, ModuleKey(kLineTable[line].classId).c_str(), nullptr,
                     RRF_RT_REG_SZ, nullptr, module, &bytes);
    char ansi[MAX_PATH] = {};
    if (status != ERROR_SUCCESS) {
        why = "the line's class names no module (error " + std::to_string(status) + ")";
        return false;
    }
    if (!win::WideToAnsi(module, ansi, sizeof ansi)) {
        why = "the module's path has no ANSI form, which the module needs for its settings";
        return false;
    }
    const std::string path = std::string(SplitPath(ansi).directory) + "\\" + kSettingsFileName;
    if (path.size() > kMaxSettingsPathChars) {
        why = "the module's settings path is longer than the module reads: " + path;
        return false;
    }
    iniPath = path;
    return true;
}

bool SettingsOverride::Apply(const std::string& iniPath, int bufferMs, int driftCorrection,
                             std::string& error) {
    // A second Apply must not take the values of the first for the original content.
    Restore();
    std::string kept;
    bool existed = false;
    {
        const win::OwnedHandle file(CreateFileA(iniPath.c_str(), GENERIC_READ,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // Taken at once, before another call can replace the thread's last error.
        const DWORD openError = GetLastError();
        if (file) {
            existed = true;
            LARGE_INTEGER size;
            if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > kMaxKeptBytes) {
                error = "not touching " + iniPath + ": it is not a settings file of usual size";
                return false;
            }
            kept.resize(static_cast<size_t>(size.QuadPart));
            DWORD read = 0;
            // A short read counts as a failure, since Restore would otherwise write back a
            // truncated file. An empty file skips the read but still counts as existing.
            if (!kept.empty() && (!ReadFile(file.Get(), kept.data(),
                                            static_cast<DWORD>(kept.size()), &read, nullptr) ||
                                  read != kept.size())) {
                error = ErrorText("cannot read", iniPath, GetLastError());
                return false;
            }
        } else if (openError != ERROR_FILE_NOT_FOUND) {
            error = ErrorText("cannot read", iniPath, openError);
            return false;
        }
    }
    const std::string value = std::to_string(bufferMs);
    // Creates the file when there was none, the case in which Restore deletes it.
    if (!WritePrivateProfileStringA(kSettingsSection, kBufferKey, value.c_str(), iniPath.c_str())) {
        error = ErrorText("cannot write", iniPath, GetLastError());
        return false;
    }
    path_ = iniPath;
    existed_ = existed;
    original_ = std::move(kept);
    applied_ = true;
    // Applied from here on: a failure below is put back with the rest.
    if (driftCorrection >= 0 &&
        !WritePrivateProfileStringA(kSettingsSection, "iDriftCorrection",
                                    std::to_string(driftCorrection).c_str(), iniPath.c_str())) {
        // The text is composed before Restore, whose own calls may change the last error.
        error = ErrorText("cannot write", iniPath, GetLastError());
        Restore();
        return false;
    }
    return true;
}

bool SettingsOverride::Restore() {
    if (!applied_) {
        return true;
    }
    // Cleared before the attempt, so the destructor does not repeat a restore that failed.
    applied_ = false;
    if (!existed_) {
        return DeleteFileA(path_.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    // CREATE_ALWAYS truncates, so no tail of a longer edited file remains, and an empty original
    // needs no write.
    const win::OwnedHandle file(CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && (original_.empty() ||
                    (WriteFile(file.Get(), original_.data(), static_cast<DWORD>(original_.size()),
                               &written, nullptr) &&
                     written == original_.size()));
}

} // namespace ob::latency
