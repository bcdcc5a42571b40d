#pragma once

namespace ob::capture {

// The process exit codes, also listed in the --help text.
enum ExitCode : int {
    kExitDone = 0,
    kExitUsage = 1,
    kExitNotRegistered = 2,
    kExitFormatRefused = 3,
    kExitGraphFailed = 4,
    kExitFileFailed = 5,
};

} // namespace ob::capture
