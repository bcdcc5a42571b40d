#pragma once
#include "obaudio/format_entry.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace ob {

// Every log line is formatted into a text buffer of this many characters; a longer line is cut
// to fit, always zero-terminated.
inline constexpr size_t kLogLineChars = 260;
// The longest log path accepted, without its terminating zero.
inline constexpr size_t kMaxLogPathChars = 259;
inline constexpr const char* kLogFilePrefix = "ObAudioCap";
inline constexpr size_t kHeaderLineCount = 9;

// A vsnprintf-like formatter that writes at most outSize characters including the zero and
// returns the length written. The cycle line's doubles go through it, so that on Windows they
// take the decimal separator of the module's own run-time locale.
using LogFormatter = size_t (*)(char* out, size_t outSize, const char* format, va_list args);

// The process's C run-time formatter (the "C" locale unless the process chose another).
size_t FormatWithRuntime(char* out, size_t outSize, const char* format, va_list args);

struct LocalDateTime {
    int year;
    int month; // 1 to 12
    int day;
    int hour; // 0 to 23
    int minute;
    int second;
};

// "(%04d%02d%02d-%02d%02d%02d)". Returns the length, 0 when it does not fit.
size_t FormatDateTimeText(const LocalDateTime& time, std::span<char> out);

// "<directory>\ObAudioCap<dateTime>.txt". Returns the length, or 0 (out emptied) when the path
// is longer than kMaxLogPathChars or does not fit out.
size_t FormatLogPath(std::string_view directory, std::string_view dateTime, std::span<char> out);

struct LogHeader {
    std::string_view dateTime; // with its parentheses
    int32_t clockChoice;       // the sample clock's: 0 stream time, 1 performance counter
    FormatEntry format;        // the stream's current format
};

// "Stream Time" for clock choice 0, "CPU Clock" otherwise.
const char* ClockName(int32_t clockChoice);

// Header line index (0 to 8) of a run, with its \r\n. Returns the length, 0 for an index past
// the last line.
size_t FormatHeaderLine(size_t index, const LogHeader& header, std::span<char> out);

// The values of one cycle line. Times are sample clock readings in 100-ns units.
struct CycleLineValues {
    double clockTime;         // this cycle's SampleClock reading
    double previousCycleTime; // the previous cycle line's reading, 0 at the start of a run
    double lateness;          // clock time minus the due time the cycle waited for
    int32_t w;
    int32_t r;
    int32_t delay;
    int32_t delayMs;
    int32_t percent;
    int32_t dstSize;
    int32_t srcSize;
    int32_t muon;
};

size_t FormatCycleLine(const CycleLineValues& values, std::span<char> out,
                       LogFormatter formatter = &FormatWithRuntime);

// A clock reading in 100-ns units as whole milliseconds, truncated toward zero; readings
// outside the 32-bit range saturate (and NaN gives 0) instead of being undefined.
int32_t ClockMilliseconds(double clockTime);

// "%d ,state=%d\r\n" with the clock reading in whole milliseconds and the filter state.
size_t FormatWaitLine(double clockTime, int32_t state, std::span<char> out);

} // namespace ob
