/*
 * Gathers the facts for JudgeLog: it names the log a run started now would write, probes the
 * application's folder and the temporary folder, and lets ChooseLogPlace decide between them.
 */
#include "tools/obdoctor/log_probe.h"

#include "settings/stream_log.h"
#include "tools/obdoctor/folder_probe.h"
#include "tools/obdoctor/text_codes.h"

#include <windows.h>

namespace ob::doctor {

namespace {

// The full path the application would see as its own; the text as given when it has none.
std::string FullPath(const std::string& path) {
    char full[kLogLineChars];
    const DWORD n = GetFullPathNameA(path.c_str(), kLogLineChars, full, nullptr);
    // GetFullPathNameA returns 0 on failure and the needed size when the buffer is too small; both
    // cases keep the path as given.
    return n > 0 && n < kLogLineChars ? std::string(full, n) : path;
}

} // namespace

LogFacts ProbeLog(const std::string& appPath, int32_t iDebugLog) {
    LogFacts f;
    f.iDebugLog = iDebugLog;
    char dateTime[kLogLineChars];
    // One time stamp serves the file name and both probes, so the path length tested is that of
    // the name reported.
    FormatDateTimeText(CurrentLocalTime(), dateTime);
    f.fileName = std::string(kLogFilePrefix) + dateTime + ".txt";

    const std::string exePath = appPath.empty() ? std::string() : FullPath(appPath);
    char tempBuffer[kLogLineChars];
    const LogFolders folders{AppLogFolder(exePath), UserTempFolder(tempBuffer)};
    if (!folders.app.empty()) {
        f.app = ProbeLogFolder(folders.app, dateTime);
    }
    if (!folders.temp.empty()) {
        f.temp = ProbeLogFolder(folders.temp, dateTime);
    }
    // Answers from the probes already made, so choosing the place creates no further files.
    f.place = ChooseLogPlace(folders, [&](std::string_view folder) {
        return folder == folders.app ? f.app.writable : f.temp.writable;
    });
    f.appPath = Utf8FromAnsi(exePath);
    f.appFolder = Utf8FromAnsi(folders.app);
    f.tempFolder = Utf8FromAnsi(folders.temp);
    return f;
}

} // namespace ob::doctor
