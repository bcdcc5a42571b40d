#pragma once
#include "obaudio/format_entry.h"
#include "settings/settings_text.h"

#include <windows.h>

namespace ob {

// What a load did, for tests: the file is silent to everyone else.
struct SettingsLoadReport {
    bool pathUsable = false; // the settings path was obtained and fits
    int keysRead = 0;        // keys whose text held a number
    int keysWrittenBack = 0; // missing or empty keys written back (the writes are unchecked)
};

// Reads "ObAudioCapture.ini" beside the given module into settings, which hold the values in
// force (the defaults) on entry; missing or empty keys are written back with those values. The
// file keeps what the user wrote; the values in memory are then confined to their ranges.
// Every failure is silent: the values in force stay.
void LoadFilterSettings(FilterSettings& settings, HMODULE module);

// The profile write used for the write-back; tests pass one that records its texts.
using ProfileWriteFn = BOOL(WINAPI*)(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR path);

// The same from a settings file given by its full path.
SettingsLoadReport LoadFilterSettingsFromFile(FilterSettings& settings, const char* iniPath,
                                              ProfileWriteFn write = &WritePrivateProfileStringA);

} // namespace ob
