/*
 * Turns the values of a stream's log into text: the name and path of the file, the header lines,
 * and the wait and cycle lines. The formatting functions write into the caller's span and return
 * the length without the terminating zero, so 0 means there is nothing to append. A line that is
 * too long is cut, while a time stamp or path that does not fit is refused whole, since a cut name
 * would mean another file. Nothing is kept between calls.
 */
#include "settings/log_lines.h"

#include "obaudio/product.h"
#include "obaudio/split_path.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

namespace ob {

namespace {

size_t FormatWith(LogFormatter formatter, std::span<char> out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const size_t n = formatter(out.data(), out.size(), format, args);
    va_end(args);
    return n;
}

size_t Format(std::span<char> out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const size_t n = FormatWithRuntime(out.data(), out.size(), format, args);
    va_end(args);
    return n;
}

// Lets unsigned header fields go through %d; from 2^31 up they print as negative, so 4294967295
// comes out as -1.
int AsInt(uint32_t value) {
    return static_cast<int>(static_cast<int32_t>(value));
}

} // namespace

size_t FormatWithRuntime(char* out, size_t outSize, const char* format, va_list args) {
    if (out == nullptr || outSize == 0) {
        return 0;
    }
    const int n = std::vsnprintf(out, outSize, format, args);
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length the whole text needs, not what it stored. A 300-character line
    // in a 260-character buffer therefore returns 259, and its closing \r\n is lost with the cut.
    return static_cast<size_t>(n) < outSize ? static_cast<size_t>(n) : outSize - 1;
}

size_t FormatDateTimeText(const LocalDateTime& t, std::span<char> out) {
    const int n = std::snprintf(out.data(), out.size(), "(%04d%02d%02d-%02d%02d%02d)", t.year,
                                t.month, t.day, t.hour, t.minute, t.second);
    // A length equal to the size is already a cut, because the zero needs a place too:
    // "(20240305-070809)" is 17 characters and needs 18.
    if (n < 0 || static_cast<size_t>(n) >= out.size()) {
        if (!out.empty()) {
            out[0] = '\0';
        }
        return 0;
    }
    return static_cast<size_t>(n);
}

size_t FormatLogPath(std::string_view directory, std::string_view dateTime, std::span<char> out) {
    const std::string fileName = std::string(kLogFilePrefix) + std::string(dateTime) + ".txt";
    return JoinPath(directory, fileName, kMaxLogPathChars, out);
}

const char* ClockName(int32_t clockChoice) {
    return clockChoice == 0 ? "Stream Time" : "CPU Clock";
}

size_t FormatHeaderLine(size_t index, const LogHeader& h, std::span<char> out) {
    // The precision given to %.*s must be an int, and it is needed because a string_view need not
    // end in a zero.
    const int dateLength = static_cast<int>(h.dateTime.size());
    // The cases must run from 0 to kHeaderLineCount - 1: OpenStreamLogIn asks for exactly that
    // range, so a line added here also needs the count raised.
    switch (index) {
    case 0:
        return Format(out, "APP Name : %s Ver%s\r\n", kProductName, kProductVersion);
    case 1:
        return Format(out, "Date     : %.*s\r\n", dateLength, h.dateTime.data());
    case 2:
        return Format(out, "Clock    : %s\r\n", ClockName(h.clockChoice));
    case 3:
        return Format(out, "Sample         : %d\r\n", AsInt(h.format.sampleRate));
    case 4:
        return Format(out, "Ch             : %d\r\n", AsInt(h.format.channels));
    case 5:
        return Format(out, "Bit            : %d\r\n", AsInt(h.format.bitsPerSample));
    case 6:
        return Format(out, "AvgTimePerFrame: %" PRId64 "\r\n", h.format.avgTimePerFrame);
    case 7:
        return Format(out, "allocator_size : %d\r\n", AsInt(h.format.bufferBytes));
    case 8:
        return Format(out, "delay_ms       : %d\r\n", AsInt(h.format.delayMs));
    default:
        if (!out.empty()) {
            out[0] = '\0';
        }
        return 0;
    }
}

// Dividing by 10000 turns 100-ns units into milliseconds. Clock time 1234567 after 1134567 with
// lateness 5000 starts the line with "123(10.0 :  0.5)". The widths are minimums, so larger
// numbers widen the line.
size_t FormatCycleLine(const CycleLineValues& v, std::span<char> out, LogFormatter formatter) {
    // On the first line of a run the previous cycle time is 0, so the interval is the time
    // since clock time 0.
    return FormatWith(formatter, out,
                      "%3.0f(%4.1f : %4.1f):w=%6d, r=%6d, delay=%5d(%3dms), percent=%3d, "
                      "dst_size=%4d, src_size=%4d, muon=%d\r\n",
                      v.clockTime / 10000, (v.clockTime - v.previousCycleTime) / 10000,
                      v.lateness / 10000, static_cast<int>(v.w), static_cast<int>(v.r),
                      static_cast<int>(v.delay), static_cast<int>(v.delayMs),
                      static_cast<int>(v.percent), static_cast<int>(v.dstSize),
                      static_cast<int>(v.srcSize), static_cast<int>(v.muon));
}

int32_t ClockMilliseconds(double clockTime) {
    const double ms = std::trunc(clockTime / 10000);
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(ms)) {
        return 0;
    }
    if (ms >= 2147483647.0) {
        return INT32_MAX;
    }
    if (ms <= -2147483648.0) {
        return INT32_MIN;
    }
    // In range by now. Truncation makes 15600 print as 1 in a wait line, where %3.0f in a cycle
    // line rounds it to 2.
    return static_cast<int32_t>(ms);
}

size_t FormatWaitLine(double clockTime, int32_t state, std::span<char> out) {
    return Format(out, "%d ,state=%d\r\n", static_cast<int>(ClockMilliseconds(clockTime)),
                  static_cast<int>(state));
}

} // namespace ob
