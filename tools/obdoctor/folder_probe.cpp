/*
 * Tests a folder by creating a temporary file in it instead of judging its access rights.
 * ProbeLogFolder first checks that the log's own path would fit, then hands over to ProbeFolder.
 */
#include "tools/obdoctor/folder_probe.h"

#include "obaudio/win/handle.h"
#include "settings/log_lines.h"

#include <windows.h>

#include <string>

namespace ob::doctor {

FolderProbe ProbeFolder(std::string_view folder) {
    const std::string path(folder);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // A path whose attributes cannot be read goes on to CreateFileA, whose error code then becomes
    // the answer.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return {false, ERROR_DIRECTORY};
    }
    const std::string stem =
        path + "\\ObAudioCap(obdoctor-" + std::to_string(GetCurrentProcessId());
    // This start value lets the loop begin; any error other than a taken name ends it before the
    // eight tries are used up.
    DWORD error = ERROR_FILE_EXISTS;
    // Another program's file of the same name is left alone: the next name is tried.
    for (int attempt = 0; attempt < 8 && error == ERROR_FILE_EXISTS; ++attempt) {
        const std::string probe = stem + "-" + std::to_string(attempt) + ").tmp";
        win::OwnedHandle file(
            CreateFileA(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (file) {
            return {true, 0};
        }
        error = GetLastError();
    }
    return {false, error};
}

FolderProbe ProbeLogFolder(std::string_view folder, std::string_view dateTime) {
    char path[kLogLineChars];
    if (FormatLogPath(folder, dateTime, path) == 0) {
        return {false, kErrorPathTooLong};
    }
    return ProbeFolder(folder);
}

} // namespace ob::doctor
