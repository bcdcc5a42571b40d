#pragma once
#include "tools/obcapture/exit_code.h"

#include <string>

namespace ob::capture {

// The result of one step: done, or an exit code with the message the user sees.
struct Outcome {
    int code = kExitDone;
    std::string message;

    bool Ok() const { return code == kExitDone; }
    static Outcome Done() { return {}; }
    static Outcome Fail(int code, std::string message) { return {code, std::move(message)}; }
};

} // namespace ob::capture
