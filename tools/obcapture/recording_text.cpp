/*
 * Does the arithmetic and wording of a recording: how many bytes to take, how loud a buffer is,
 * and how formats, progress and result codes read. The functions keep no state, so they may be
 * called from different threads; the sink measures peaks on the streaming thread while the main
 * thread formats the progress line.
 */
#include "tools/obcapture/recording_text.h"

#include "obaudio/line_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ob::capture {

uint32_t TargetBytes(double seconds, const tools::PcmFormat& format) {
    const uint32_t block = format.BlockAlign();
    // Written as a negation so that NaN also gives 0. A zero block size must leave here, before
    // the division below.
    if (block == 0 || !(seconds > 0.0)) {
        return 0;
    }
    const double frames = std::floor(seconds * format.sampleRate);
    // Integer division rounds the file limit down to whole frames, and taking the minimum before
    // the cast keeps the product within 32 bits. For 10 s at 48000 Hz, stereo, 16 bit: 480000
    // frames of 4 bytes make 1920000.
    const double maxFrames = static_cast<double>(tools::kMaxWavDataBytes / block);
    return static_cast<uint32_t>(std::min(frames, maxFrames)) * block;
}

double PeakDbfs16(std::span<const uint8_t> data) {
    int peak = 0;
    // An odd last byte is left out: 5 bytes are read as two samples.
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        const int16_t s = static_cast<int16_t>(data[i] | (data[i + 1] << 8));
        // Widened to int first, since 32768, the magnitude of the lowest sample, does not fit in
        // 16 bits.
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    if (peak == 0) {
        return -96.0;
    }
    // A peak of 16384 is half of full scale and gives about -6.0.
    return std::max(-96.0, 20.0 * std::log10(peak / 32768.0));
}

std::string DescribeFormat(const tools::PcmFormat& format) {
    char text[64];
    std::snprintf(text, sizeof text, "%u Hz, %u ch, %u bit", format.sampleRate,
                  static_cast<unsigned>(format.channels),
                  static_cast<unsigned>(format.bitsPerSample));
    return text;
}

std::string FormatProgress(double seconds, double totalSeconds, uint32_t bytes, double peakDbfs) {
    constexpr int kBarWidth = 20;
    // The clamp keeps the filled part between 0 and 20, so neither length below can be negative.
    // 3.2 of 10 s gives 6.4, cut to 6 marks.
    const double fraction = totalSeconds > 0.0 ? std::clamp(seconds / totalSeconds, 0.0, 1.0) : 0.0;
    const int filled = static_cast<int>(fraction * kBarWidth);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), '.');
    char text[128];
    std::snprintf(text, sizeof text, "%5.1f / %.1f s [%s] %10u bytes  peak %5.1f dBFS", seconds,
                  totalSeconds, bar.c_str(), bytes, peakDbfs);
    return text;
}

int LineNumberOfFriendlyName(std::wstring_view friendlyName) {
    for (int i = 0; i < kLineCount; ++i) {
        if (friendlyName == kLineTable[i].friendlyName) {
            return i + 1;
        }
    }
    return 0;
}

std::string DescribeHresult(uint32_t hr) {
    struct Name {
        uint32_t hr;
        const char* name;
    };
    static constexpr Name kNames[] = {
        {0x80004001u, "E_NOTIMPL"},
        {0x80004002u, "E_NOINTERFACE"},
        {0x80004003u, "E_POINTER"},
        {0x80004005u, "E_FAIL"},
        {0x8000FFFFu, "E_UNEXPECTED"},
        {0x80070002u, "ERROR_FILE_NOT_FOUND"},
        {0x80070005u, "E_ACCESSDENIED"},
        {0x8007000Eu, "E_OUTOFMEMORY"},
        {0x80070057u, "E_INVALIDARG"},
        {0x80070491u, "ERROR_NO_MATCH"},
        {0x80040154u, "REGDB_E_CLASSNOTREG"},
        {0x800401F0u, "CO_E_NOTINITIALIZED"},
        {0x80040200u, "VFW_E_INVALIDMEDIATYPE"},
        {0x80040202u, "VFW_E_NEED_OWNER"},
        {0x80040203u, "VFW_E_ENUM_OUT_OF_SYNC"},
        {0x80040207u, "VFW_E_NO_ACCEPTABLE_TYPES"},
        {0x80040209u, "VFW_E_NOT_CONNECTED"},
        {0x8004020Au, "VFW_E_NO_ALLOCATOR"},
        {0x80040211u, "VFW_E_NOT_COMMITTED"},
        {0x8004020Eu, "VFW_E_BADALIGN"},
        {0x80040217u, "VFW_E_CANNOT_CONNECT"},
        {0x80040218u, "VFW_E_CANNOT_RENDER"},
        {0x8004022Au, "VFW_E_TYPE_NOT_ACCEPTED"},
        {0x80040227u, "VFW_E_WRONG_STATE"},
        {0x80040216u, "VFW_E_NOT_FOUND"},
    };
    char text[64];
    for (const Name& n : kNames) {
        if (n.hr == hr) {
            std::snprintf(text, sizeof text, "0x%08X (%s)", hr, n.name);
            return text;
        }
    }
    std::snprintf(text, sizeof text, "0x%08X", hr);
    return text;
}

} // namespace ob::capture
