#include "settings/settings_file.h"

#include "obaudio/split_path.h"
#include "settings/settings_text.h"

#include <cstring>
#include <string_view>

namespace ob {

namespace {

constexpr DWORD kTextChars = 260;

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
    return FormatSettingsPath(directory, path) > 0;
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
        for (const SettingKey& key : kSettingKeys) {
            int32_t& field = settings.*key.field;
            char text[kTextChars] = {};
            GetPrivateProfileStringA(kSettingsSection, key.name, "", text, kTextChars, iniPath);
            const SettingTextUse use = UseSettingText(text, field);
            if (use == SettingTextUse::Read) {
                ++report.keysRead;
            }
            if (use != SettingTextUse::Missing) {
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
