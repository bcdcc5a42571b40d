#pragma once
// The run that several copies of settings_log_writer.exe log into one file, and the lines each
// copy writes, for the writer and the test that checks the file.
#include "obaudio/format_entry.h"
#include "settings/log_lines.h"

namespace ob::test {

// One start second for every copy: they all open the same file name.
inline constexpr LocalDateTime kSharedRunStart{2024, 1, 31, 23, 59, 59};
inline constexpr FormatEntry kSharedRunFormat{48000, 2, 16, 100000, 1920, 100};
inline constexpr int32_t kSharedRunClock = 1;

// Line i of the copy tagged tag: its w tells both apart.
inline CycleLineValues SharedRunCycleLine(int tag, int i) {
    const double t = i * 100000.0;
    return CycleLineValues{t, t - 100000.0, 0, tag * 1000000 + i, 0, 0, 0, 100, 1920, 1920, 0};
}

} // namespace ob::test
