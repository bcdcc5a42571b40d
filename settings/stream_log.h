#pragma once
#include "obaudio/format_entry.h"
#include "settings/log_file.h"
#include "settings/log_lines.h"
#include "settings/log_place.h"

#include <cstdint>
#include <string_view>

namespace ob {

// At the start of a streaming thread: when iDebugLog is 1, opens the run's log, named from
// "ObAudioCap" and the local time, beside the application's executable, or in the user's
// temporary folder when the executable's path cannot be had or the log cannot be opened beside
// it; then writes the nine header lines. True when the log is open afterwards; every failure
// just leaves it closed.
bool OpenStreamLog(LogFile& log, int32_t iDebugLog, const FormatEntry& current,
                   int32_t clockChoice);

// The same with given folders at a given time; tells where the file was opened.
LogPlace OpenStreamLogInFirst(LogFile& log, const LogFolders& folders,
                              const LocalDateTime& startTime, const FormatEntry& current,
                              int32_t clockChoice);

// The same in one folder. True when the log is open afterwards.
bool OpenStreamLogIn(LogFile& log, std::string_view directory, const LocalDateTime& startTime,
                     const FormatEntry& current, int32_t clockChoice);

// The folders this process's logs are tried in: its executable's folder and the user's
// temporary folder (GetTempPathA), each empty when it cannot be had. The views point into the
// buffers given.
LogFolders ProcessLogFolders(char (&exeBuffer)[kLogLineChars], char (&tempBuffer)[kLogLineChars]);

// The user's temporary folder without its trailing backslash; empty when it cannot be had.
std::string_view UserTempFolder(char (&buffer)[kLogLineChars]);

// The local time now, as the run-time library breaks it down.
LocalDateTime CurrentLocalTime();

// The fill cycle's lines; each costs only the open test while the log is closed. The cycle
// line's doubles take the module locale's decimal separator.
void AppendWaitLine(LogFile& log, double clockTime, int32_t state);
void AppendCycleLine(LogFile& log, const CycleLineValues& values);

} // namespace ob
