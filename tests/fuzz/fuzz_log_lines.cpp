// Arbitrary values through the diagnostic log's line formatting: any double (NaN, infinities,
// 1e308), any integer, any date-time and directory text, and output buffers of any size. Every
// line must stay inside its buffer, end in a zero at the length returned, and be the full
// formatted text cut to fit, never anything else.
#include "obaudio/format_text.h"
#include "settings/log_lines.h"
#include "tests/fuzz/byte_reader.h"

#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

double TakeDouble(ob::fuzz::ByteReader& in) {
    const uint64_t bits = (uint64_t{in.Take32()} << 32) | in.Take32();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// A line written into out (of out.size() bytes, the rest of the vector a guard) of length n:
// the full text cut to fit, zero-terminated, and nothing written past the buffer.
void CheckCut(const std::vector<char>& out, size_t outSize, size_t n, const std::string& full) {
    for (size_t i = outSize; i < out.size(); ++i) {
        Check(out[i] == '#');
    }
    if (outSize == 0) {
        Check(n == 0);
        return;
    }
    const size_t kept = full.size() < outSize ? full.size() : outSize - 1;
    Check(n == kept && out[n] == '\0' && std::string_view(out.data(), n) == full.substr(0, n));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ob::fuzz::ByteReader in{data, size};
    const uint32_t mode = in.Take32();
    // Mostly the product's 260 characters, sometimes any size up to a little more.
    const size_t outSize = (mode & 1) != 0 ? (mode >> 8) % 300 : ob::kLogLineChars;
    std::vector<char> out(outSize + 16, '#');
    const std::span<char> line(out.data(), outSize);

    // A cycle line.
    ob::CycleLineValues v{};
    v.clockTime = TakeDouble(in);
    v.previousCycleTime = (mode & 2) != 0 ? TakeDouble(in) : 0.0;
    v.lateness = TakeDouble(in);
    v.w = static_cast<int32_t>(in.Take32());
    v.r = static_cast<int32_t>(in.Take32());
    v.delay = static_cast<int32_t>(in.Take32());
    v.delayMs = static_cast<int32_t>(in.Take32());
    v.percent = static_cast<int32_t>(in.Take32());
    v.dstSize = static_cast<int32_t>(in.Take32());
    v.srcSize = static_cast<int32_t>(in.Take32());
    v.muon = static_cast<int32_t>(in.Take32());
    size_t n = ob::FormatCycleLine(v, line);
    CheckCut(out, outSize, n,
             ob::FormatText("%3.0f(%4.1f : %4.1f):w=%6d, r=%6d, delay=%5d(%3dms), percent=%3d, "
                            "dst_size=%4d, src_size=%4d, muon=%d\r\n",
                            v.clockTime / 10000, (v.clockTime - v.previousCycleTime) / 10000,
                            v.lateness / 10000, v.w, v.r, v.delay, v.delayMs, v.percent, v.dstSize,
                            v.srcSize, v.muon));

    // A wait line, and the clock reading in whole milliseconds: truncated, saturated, NaN 0.
    std::fill(out.begin(), out.end(), '#');
    const int32_t state = static_cast<int32_t>(in.Take32());
    const int32_t ms = ob::ClockMilliseconds(v.clockTime);
    const double exact = std::trunc(v.clockTime / 10000);
    if (std::isnan(exact)) {
        Check(ms == 0);
    } else if (exact >= 2147483647.0) {
        Check(ms == INT32_MAX);
    } else if (exact <= -2147483648.0) {
        Check(ms == INT32_MIN);
    } else {
        Check(ms == static_cast<int32_t>(exact));
    }
    n = ob::FormatWaitLine(v.clockTime, state, line);
    CheckCut(out, outSize, n, ob::FormatText("%d ,state=%d\r\n", ms, state));

    // The rest of the input is text: a date-time text and a directory.
    const std::string_view rest(reinterpret_cast<const char*>(in.data), in.size);
    const std::string_view dateTime = rest.substr(0, rest.size() / 2);
    const std::string_view directory = rest.substr(rest.size() / 2);

    ob::LogHeader header{};
    header.dateTime = dateTime;
    header.clockChoice = v.w;
    header.format.sampleRate = static_cast<uint32_t>(v.r);
    header.format.channels = static_cast<uint32_t>(v.delay);
    header.format.bitsPerSample = static_cast<uint32_t>(v.delayMs);
    header.format.avgTimePerFrame = (int64_t{v.percent} << 32) | static_cast<uint32_t>(v.dstSize);
    header.format.bufferBytes = static_cast<uint32_t>(v.srcSize);
    header.format.delayMs = static_cast<uint32_t>(v.muon);
    const size_t index = (mode >> 4) % (ob::kHeaderLineCount + 2);
    std::fill(out.begin(), out.end(), '#');
    n = ob::FormatHeaderLine(index, header, line);
    if (index >= ob::kHeaderLineCount) {
        Check(n == 0 && (outSize == 0 || out[0] == '\0'));
    } else {
        const ob::FormatEntry& f = header.format;
        const std::string full[] = {
            ob::FormatText("APP Name : %s Ver%s\r\n", "Obrisk Audio Capture", "4.11"),
            ob::FormatText("Date     : %.*s\r\n", static_cast<int>(dateTime.size()),
                           dateTime.data()),
            ob::FormatText("Clock    : %s\r\n",
                           header.clockChoice == 0 ? "Stream Time" : "CPU Clock"),
            ob::FormatText("Sample         : %d\r\n", static_cast<int>(f.sampleRate)),
            ob::FormatText("Ch             : %d\r\n", static_cast<int>(f.channels)),
            ob::FormatText("Bit            : %d\r\n", static_cast<int>(f.bitsPerSample)),
            ob::FormatText("AvgTimePerFrame: %" PRId64 "\r\n", f.avgTimePerFrame),
            ob::FormatText("allocator_size : %d\r\n", static_cast<int>(f.bufferBytes)),
            ob::FormatText("delay_ms       : %d\r\n", static_cast<int>(f.delayMs)),
        };
        CheckCut(out, outSize, n, full[index]);
    }

    // The date-time text of any broken-down time, and the log path of any directory.
    ob::LocalDateTime t{};
    t.year = v.w;
    t.month = v.r;
    t.day = v.delay;
    t.hour = v.delayMs;
    t.minute = v.percent;
    t.second = state;
    std::fill(out.begin(), out.end(), '#');
    n = ob::FormatDateTimeText(t, line);
    const std::string stamp = ob::FormatText("(%04d%02d%02d-%02d%02d%02d)", t.year, t.month, t.day,
                                             t.hour, t.minute, t.second);
    // A text that does not fit is not cut: it is left out.
    if (stamp.size() < outSize) {
        CheckCut(out, outSize, n, stamp);
    } else {
        Check(n == 0 && (outSize == 0 || out[0] == '\0'));
    }

    std::fill(out.begin(), out.end(), '#');
    n = ob::FormatLogPath(directory, dateTime, line);
    // Joined byte for byte (the real parts never hold a zero byte, the fuzzer's may).
    const std::string path =
        std::string(directory) + "\\ObAudioCap" + std::string(dateTime) + ".txt";
    if (path.size() < outSize && path.size() <= ob::kMaxLogPathChars) {
        CheckCut(out, outSize, n, path);
    } else {
        Check(n == 0 && (outSize == 0 || out[0] == '\0'));
    }
    return 0;
}
