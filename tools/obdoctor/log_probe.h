#pragma once
// Decides where an application's log would land with the module's own rule, probing the
// folders instead of opening a log.
#include "tools/obdoctor/log_check.h"

#include <string>

namespace ob::doctor {

// appPath: the application's .exe as given (ANSI; a relative path is taken from the current
// folder); empty when none was given.
LogFacts ProbeLog(const std::string& appPath, int32_t iDebugLog);

} // namespace ob::doctor
