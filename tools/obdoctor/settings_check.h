#pragma once
// The settings file beside the registered module: its path, whether it can be read and
// written, the values in force after the bounds, and any value the bounds or the parser
// changed.
#include "obaudio/format_entry.h"
#include "settings/settings_text.h"
#include "tools/obdoctor/check_line.h"

#include <array>
#include <iterator>
#include <string>

namespace ob::doctor {

struct SettingKeyFacts {
    std::string text; // the key's text in the file; empty when the key is missing
    SettingTextUse use = SettingTextUse::Missing;
    int32_t read = 0;    // the value after reading, before the bounds
    int32_t inForce = 0; // after the bounds
};

enum class SettingsPathState {
    Usable,
    NoModule, // the module is not registered: no folder to look in
    NotAnsi,  // the module's folder has no spelling in the ANSI code page
    TooLong,  // the settings path would pass 259 characters
};

struct SettingsFacts {
    SettingsPathState pathState = SettingsPathState::NoModule;
    std::string path; // UTF-8
    bool exists = false;
    bool readable = false;
    bool writable = false;
    // When the file does not exist: whether the module could create it in its folder.
    bool folderWritable = false;
    std::string folderError; // why not, in words
    std::array<SettingKeyFacts, std::size(kSettingKeys)> keys;
    FilterSettings inForce;
};

CheckLine JudgeSettings(const SettingsFacts& facts);

// The facts of the keys from their texts in the file (empty for a missing key), read and
// confined as the module does.
void ApplyKeyTexts(SettingsFacts& facts,
                   const std::array<std::string, std::size(kSettingKeys)>& texts);

} // namespace ob::doctor
