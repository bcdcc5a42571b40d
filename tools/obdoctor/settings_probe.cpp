/*
 * Finds the settings file from the registered module's path and collects its state and key texts.
 * The path goes through the ANSI code page and a length limit first, and either can end the search
 * with a state that explains why. An existing file is tried for reading and writing; for an absent
 * one the folder is probed instead. Keys are read only from a readable file, and in all other
 * cases the defaults stay in force.
 */
#include "tools/obdoctor/settings_probe.h"

#include "obaudio/split_path.h"
#include "obaudio/win/handle.h"
#include "tools/obdoctor/folder_probe.h"
#include "tools/obdoctor/text_codes.h"

#include <windows.h>

namespace ob::doctor {

namespace {

// The module's own text buffers hold 260 characters.
constexpr DWORD kTextChars = 260;

// OPEN_EXISTING keeps the attempt from creating a file, and the handle is closed again on return.
bool Opens(const char* path, DWORD access) {
    win::OwnedHandle file(CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(file);
}

} // namespace

SettingsFacts ProbeSettings(const std::wstring& modulePath) {
    SettingsFacts f;
    std::array<std::string, std::size(kSettingKeys)> texts;
    // Fills the keys as if all were missing, so every early return below already carries the
    // defaults, which main passes on to the host and log probes.
    ApplyKeyTexts(f, texts);
    if (modulePath.empty()) {
        f.pathState = SettingsPathState::NoModule;
        return f;
    }
    // The module finds its folder through the ANSI form of its own path.
    const std::optional<std::string> ansiModule = ExactAnsi(modulePath);
    if (!ansiModule) {
        f.pathState = SettingsPathState::NotAnsi;
        return f;
    }
    const std::string_view directory = SplitPath(*ansiModule).directory;
    char path[kTextChars];
    // Both the module's own path and the settings path made from its folder must fit. In the
    // failing case the path for the report is joined in a std::string, which has no such limit.
    if (ansiModule->size() > kMaxSettingsPathChars || FormatSettingsPath(directory, path) == 0) {
        f.pathState = SettingsPathState::TooLong;
        f.path = Utf8FromAnsi(std::string(directory) + "\\" + kSettingsFileName);
        return f;
    }
    f.pathState = SettingsPathState::Usable;
    f.path = Utf8FromAnsi(path);
    const DWORD attributes = GetFileAttributesA(path);
    f.exists =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (!f.exists) {
        const FolderProbe folder = ProbeFolder(directory);
        f.folderWritable = folder.writable;
        f.folderError = ProbeErrorText(folder.error);
        return f;
    }
    f.readable = Opens(path, GENERIC_READ);
    // Opening for writing changes nothing in the file.
    f.writable = Opens(path, GENERIC_WRITE);
    if (f.readable) {
        for (size_t i = 0; i < std::size(kSettingKeys); ++i) {
            // The default of "" makes a missing key and one with nothing after the equals sign
            // look alike. Longer text is cut to 259 characters.
            char text[kTextChars] = {};
            GetPrivateProfileStringA(kSettingsSection, kSettingKeys[i].name, "", text, kTextChars,
                                     path);
            texts[i] = Utf8FromAnsi(text);
        }
        // Replaces the defaults set at the start, this time with the texts of the file.
        ApplyKeyTexts(f, texts);
    }
    return f;
}

} // namespace ob::doctor
