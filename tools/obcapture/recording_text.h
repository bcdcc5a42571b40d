#pragma once
#include "tools/common/wav_writer.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ob::capture {

// Whole frames in `seconds` of audio, as bytes, kept inside what one WAV file can hold.
uint32_t TargetBytes(double seconds, const tools::PcmFormat& format);

// Peak level of 16-bit little-endian samples in dB below full scale; -96 for silence or
// when the data holds no whole sample.
double PeakDbfs16(std::span<const uint8_t> data);

// "48000 Hz, 2 ch, 16 bit"
std::string DescribeFormat(const tools::PcmFormat& format);

// One progress line (without a line end), for example
// "  3.2 / 10.0 s [######..............]  153600 bytes  peak  -6.0 dBFS".
std::string FormatProgress(double seconds, double totalSeconds, uint32_t bytes, double peakDbfs);

// The line number (1 to 4) whose friendly name this is exactly, or 0.
int LineNumberOfFriendlyName(std::wstring_view friendlyName);

// "0x80040217 (VFW_E_CANNOT_CONNECT)"; the name is left out for codes not listed.
std::string DescribeHresult(uint32_t hr);

} // namespace ob::capture
