#pragma once
// Where the diagnostic log of an application would land, and whether it can be written there.
#include "settings/log_place.h"
#include "tools/obdoctor/check_line.h"

#include <cstdint>
#include <string>

namespace ob::doctor {

// Whether a log can be opened in a folder; error is the Win32 code of the failure.
struct FolderProbe {
    bool writable = false;
    uint32_t error = 0;
};

struct LogFacts {
    std::string appPath;   // --app, UTF-8; empty when none was given
    std::string appFolder; // its folder; empty when it cannot be had
    FolderProbe app;
    std::string tempFolder; // empty when it cannot be had
    FolderProbe temp;
    LogPlace place = LogPlace::Nowhere;
    std::string fileName; // the log's name for a run started now
    int32_t iDebugLog = 0;
};

CheckLine JudgeLog(const LogFacts& facts);

// A probe's failure in words: "no such folder", "access denied", ...
std::string ProbeErrorText(uint32_t error);

// The Win32 code a probe reports when the log's path would pass 259 characters.
inline constexpr uint32_t kErrorPathTooLong = 206; // ERROR_FILENAME_EXCED_RANGE

} // namespace ob::doctor
