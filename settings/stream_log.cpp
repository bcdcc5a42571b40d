/*
 * Opens a stream's log at the start of a run and then feeds it lines. OpenStreamLog takes the
 * time, gathers the candidate folders and tries them in order until the file opens in one; the
 * header lines are appended right after opening. Later lines are formatted in a buffer on the
 * stack and handed to the LogFile. A failure shows only as a log that is not open.
 */
#include "settings/stream_log.h"

#include "settings/module_locale.h"

#include <windows.h>

#include <ctime>

namespace ob {

std::string_view UserTempFolder(char (&buffer)[kLogLineChars]) {
    const DWORD n = GetTempPathA(kLogLineChars, buffer);
    // When the buffer is too small, GetTempPathA returns the size it needs instead of a length, so
    // such an n must not be used to form the view.
    if (n == 0 || n >= kLogLineChars) {
        buffer[0] = '\0';
        return {};
    }
    return TempLogFolder(std::string_view(buffer, n));
}

LogFolders ProcessLogFolders(char (&exeBuffer)[kLogLineChars], char (&tempBuffer)[kLogLineChars]) {
    const DWORD n = GetModuleFileNameA(nullptr, exeBuffer, kLogLineChars);
    // n == kLogLineChars means the path was cut.
    const std::string_view exePath =
        n > 0 && n < kLogLineChars ? std::string_view(exeBuffer, n) : std::string_view{};
    return {AppLogFolder(exePath), UserTempFolder(tempBuffer)};
}

LocalDateTime CurrentLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now != static_cast<std::time_t>(-1) && localtime_s(&local, &now) == 0) {
        // std::tm counts years from 1900 and months from 0, so 124 and 2 become 2024 and 3.
        return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour,        local.tm_min,     local.tm_sec};
    }
    SYSTEMTIME st{};
    GetLocalTime(&st);
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

bool OpenStreamLogIn(LogFile& log, std::string_view directory, const LocalDateTime& startTime,
                     const FormatEntry& current, int32_t clockChoice) {
    char dateTime[kLogLineChars];
    char path[kLogLineChars];
    // The order matters: Open closes whatever log was open, so it is reached only once both names
    // have been formatted.
    if (FormatDateTimeText(startTime, dateTime) == 0 ||
        FormatLogPath(directory, dateTime, path) == 0 || !log.Open(path)) {
        return false;
    }
    // The header holds only a view of dateTime, which therefore has to live until the loop ends.
    const LogHeader header{dateTime, clockChoice, current};
    for (size_t i = 0; i < kHeaderLineCount; ++i) {
        char line[kLogLineChars];
        if (FormatHeaderLine(i, header, line) > 0) {
            log.Append(line);
        }
    }
    // False also when the file is open but has no buffer; the lines above were then dropped.
    // OpenStreamLogInFirst asks FileOpen instead.
    return log.IsOpen();
}

LogPlace OpenStreamLogInFirst(LogFile& log, const LogFolders& folders,
                              const LocalDateTime& startTime, const FormatEntry& current,
                              int32_t clockChoice) {
    // A file that opened counts even when its buffer could not be had: a second file elsewhere
    // would not get one either.
    return ChooseLogPlace(folders, [&](std::string_view folder) {
        OpenStreamLogIn(log, folder, startTime, current, clockChoice);
        return log.FileOpen();
    });
}

bool OpenStreamLog(LogFile& log, int32_t iDebugLog, const FormatEntry& current,
                   int32_t clockChoice) {
    if (iDebugLog != 1) {
        return false;
    }
    // Read once, so the file gets the same name whichever folder is used.
    const LocalDateTime startTime = CurrentLocalTime();
    // Both buffers must stay in scope during the call below, since the folders are views into
    // them.
    char exe[kLogLineChars];
    char temp[kLogLineChars];
    OpenStreamLogInFirst(log, ProcessLogFolders(exe, temp), startTime, current, clockChoice);
    return log.IsOpen();
}

void AppendWaitLine(LogFile& log, double clockTime, int32_t state) {
    if (!log.IsOpen()) {
        return;
    }
    char line[kLogLineChars];
    if (FormatWaitLine(clockTime, state, line) > 0) {
        log.Append(line);
    }
}

void AppendCycleLine(LogFile& log, const CycleLineValues& values) {
    if (!log.IsOpen()) {
        return;
    }
    char line[kLogLineChars];
    // With a user locale that has a decimal comma, an interval reads "10,0" instead of "10.0".
    if (FormatCycleLine(values, line, &FormatInModuleLocale) > 0) {
        log.Append(line);
    }
}

} // namespace ob
