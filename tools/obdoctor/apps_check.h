#pragma once
// Which applications see which lines: each module registers the lines for the applications of
// its own bitness, in its own registry view, so that a line added from a 64-bit application's
// property page is not yet a microphone for 32-bit applications, and the other way round.
#include "obaudio/line_table.h"
#include "tools/obdoctor/check_line.h"

#include <array>

namespace ob::doctor {

using LineSet = std::array<bool, kLineCount>;

struct AppsFacts {
    LineSet lines64{}; // listed for 64-bit applications (the device enumerator)
    LineSet lines32{}; // listed for 32-bit applications (the 32-bit view's audio input entries)
    bool module32Registered = false;
};

// "apps": OK when both kinds of application see the same lines; WARN for a line that only one
// kind sees, with the application to add it from.
CheckLine JudgeApps(const AppsFacts& facts);

} // namespace ob::doctor
