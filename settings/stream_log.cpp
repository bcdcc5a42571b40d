#include "settings/stream_log.h"

#include "obaudio/split_path.h"
#include "settings/module_locale.h"

#include <windows.h>

#include <ctime>

namespace ob {

bool LogFolder(char (&out)[kLogLineChars]) {
    char exePath[kLogLineChars] = {};
    const DWORD n = GetModuleFileNameA(nullptr, exePath, kLogLineChars);
    if (n > 0 && n < kLogLineChars) {
        const std::string_view directory = SplitPath(std::string_view(exePath, n)).directory;
        if (!directory.empty() && CopyText(directory, out, sizeof out)) {
            return true;
        }
    }
    // The executable's path was cut or unavailable: the temporary folder is writable for the
    // user on every system, and a user looking for a trace knows to look there.
    const DWORD t = GetTempPathA(kLogLineChars, out);
    if (t == 0 || t >= kLogLineChars) {
        out[0] = '\0';
        return false;
    }
    std::string_view temp(out, t);
    while (!temp.empty() && (temp.back() == '\\' || temp.back() == '/')) {
        temp.remove_suffix(1);
    }
    out[temp.size()] = '\0';
    return !temp.empty();
}

LocalDateTime CurrentLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now != static_cast<std::time_t>(-1) && localtime_s(&local, &now) == 0) {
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
    if (FormatDateTimeText(startTime, dateTime) == 0 ||
        FormatLogPath(directory, dateTime, path) == 0 || !log.Open(path)) {
        return false;
    }
    const LogHeader header{dateTime, clockChoice, current};
    for (size_t i = 0; i < kHeaderLineCount; ++i) {
        char line[kLogLineChars];
        if (FormatHeaderLine(i, header, line) > 0) {
            log.Append(line);
        }
    }
    return log.IsOpen();
}

bool OpenStreamLog(LogFile& log, int32_t iDebugLog, const FormatEntry& current,
                   int32_t clockChoice) {
    if (iDebugLog != 1) {
        return false;
    }
    const LocalDateTime startTime = CurrentLocalTime();
    char folder[kLogLineChars];
    if (!LogFolder(folder)) {
        return false;
    }
    return OpenStreamLogIn(log, folder, startTime, current, clockChoice);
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
    if (FormatCycleLine(values, line, &FormatInModuleLocale) > 0) {
        log.Append(line);
    }
}

} // namespace ob
