#pragma once
// Where a run's diagnostic log is opened: the module and obdoctor decide it with these same
// functions, the module by opening the log, obdoctor by probing the folders.
#include <string_view>

namespace ob {

enum class LogPlace {
    AppFolder,  // the folder of the application's executable
    TempFolder, // the user's temporary folder
    Nowhere,    // neither could be had or written: no log for this run
};

// The folders tried, in order; an empty one cannot be had and is skipped.
struct LogFolders {
    std::string_view app;
    std::string_view temp;
};

// The directory of an executable's full path (at most 259 characters, as GetModuleFileNameA
// gives it); empty when the path is empty, longer, or holds no directory.
std::string_view AppLogFolder(std::string_view exePath);

// The temporary folder as GetTempPathA gives it, without its trailing backslashes.
std::string_view TempLogFolder(std::string_view tempPath);

// Tries the application's folder first, then the temporary folder: an application installed
// where its user may not write (under Program Files) still gets its log. tryFolder opens (or
// probes) the log in a folder and says whether that worked.
template <typename TryFolder>
LogPlace ChooseLogPlace(const LogFolders& folders, TryFolder&& tryFolder) {
    if (!folders.app.empty() && tryFolder(folders.app)) {
        return LogPlace::AppFolder;
    }
    if (!folders.temp.empty() && tryFolder(folders.temp)) {
        return LogPlace::TempFolder;
    }
    return LogPlace::Nowhere;
}

} // namespace ob
