#pragma once
#include "obaudio/format_entry.h"
#include "settings/log_file.h"
#include "settings/log_lines.h"

#include <cstdint>
#include <string_view>

namespace ob {

// At the start of a streaming thread: when iDebugLog is 1, opens the run's log beside the
// application's executable, named from "ObAudioCap" and the local time, and writes the nine
// header lines. True when the log is open afterwards; every failure just leaves it closed.
bool OpenStreamLog(LogFile& log, int32_t iDebugLog, const FormatEntry& current,
                   int32_t clockChoice);

// The same in a given folder at a given time.
bool OpenStreamLogIn(LogFile& log, std::string_view directory, const LocalDateTime& startTime,
                     const FormatEntry& current, int32_t clockChoice);

// The folder of the process's executable; when its path cannot be had, the user's temporary
// folder (GetTempPathA, without its trailing backslash). False when neither can be had.
bool LogFolder(char (&out)[kLogLineChars]);

// The local time now, as the run-time library breaks it down.
LocalDateTime CurrentLocalTime();

// The fill cycle's lines; each costs only the open test while the log is closed. The cycle
// line's doubles take the module locale's decimal separator.
void AppendWaitLine(LogFile& log, double clockTime, int32_t state);
void AppendCycleLine(LogFile& log, const CycleLineValues& values);

} // namespace ob
