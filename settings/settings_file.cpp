#include "settings/settings_file.h"

#include "obaudio/split_path.h"
#include "settings/settings_text.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace ob {

namespace {

constexpr DWORD kTextChars = 260;

struct SettingKey {
    const char* name;
    int32_t FilterSettings::*field;
};

constexpr SettingKey kKeys[] = {
    {"iDefaultAllocatorMS", &FilterSettings::iDefaultAllocatorMS},
    {"iDefaultDelayMS", &FilterSettings::iDefaultDelayMS},
    {"iDebugLog", &FilterSettings::iDebugLog},
};

// The settings path beside the module, or false when the module's path cannot be had or the
// result does not fit.
bool SettingsPathBeside(HMODULE module, char (&path)[kTextChars]) {
    char modulePath[kTextChars] = {};
    const DWORD n = GetModuleFileNameA(module, modulePath, kTextChars);
    // n == kTextChars means the path was cut.
    if (n == 0 || n >= kTextChars) {
        return false;
    }
    const std::string_view directory = SplitPath(std::string_view(modulePath, n)).directory;
    const int written =
        std::snprintf(path, kTextChars, "%.*s\\%s", static_cast<int>(directory.size()),
                      directory.data(), kSettingsFileName);
    return written > 0 && static_cast<size_t>(written) <= kMaxSettingsPathChars;
}

} // namespace

SettingsLoadReport LoadFilterSettingsFromFile(FilterSettings& settings, const char* iniPath,
                                              ProfileWriteFn write) {
    SettingsLoadReport report;
    if (write == nullptr) {
        write = &WritePrivateProfileStringA;
    }
    if (iniPath != nullptr && std::strlen(iniPath) <= kMaxSettingsPathChars) {
        report.pathUsable = true;
        for (const SettingKey& key : kKeys) {
            int32_t& field = settings.*key.field;
            char text[kTextChars] = {};
            GetPrivateProfileStringA(kSettingsSection, key.name, "", text, kTextChars, iniPath);
            if (text[0] != '\0') {
                // A text that is not a number leaves both the field and the file alone.
                if (const auto value = ParseSettingInt(text)) {
                    field = *value;
                    ++report.keysRead;
                }
                continue;
            }
            char formatted[16];
            if (FormatSettingInt(field, formatted) > 0) {
                // Wine's profile writer drops the leading blanks of a value; the text passed is
                // still the right-aligned one.
                write(kSettingsSection, key.name, formatted, iniPath);
                ++report.keysWrittenBack;
            }
        }
    }
    ApplySettingBounds(settings);
    return report;
}

void LoadFilterSettings(FilterSettings& settings, HMODULE module) {
    char path[kTextChars];
    if (!SettingsPathBeside(module, path)) {
        ApplySettingBounds(settings);
        return;
    }
    LoadFilterSettingsFromFile(settings, path);
}

} // namespace ob
