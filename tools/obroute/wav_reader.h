#pragma once
// The header of a WAV file, read from its first bytes: where the audio lies and how it is
// encoded. Any input gives either a usable layout or a message; nothing is read beyond the span.
#include "tools/obroute/sample_format.h"

#include <cstdint>
#include <span>
#include <string>

namespace ob::route {

struct WavLayout {
    SourceFormat format;
    uint64_t dataOffset = 0; // from the start of the file
    uint64_t dataBytes = 0;  // whole frames only, within the file
};

struct WavHeaderResult {
    bool ok = false;
    WavLayout layout;
    std::string error; // why the file cannot be played, when !ok
};

// How much of a file's start ParseWavHeader wants: chunks before "data" longer than this
// (large metadata) make the file refused with a message saying so.
inline constexpr size_t kWavHeadBytes = 64 * 1024;

// A WAVEFORMATEX or WAVEFORMATEXTENSIBLE as bytes (a fmt chunk's body, or an endpoint's mix
// format): empty when it is usable, else what is wrong with it, as "it has 0 channels".
std::string ParseWaveFormat(std::span<const uint8_t> bytes, SourceFormat& out);

// "48000 Hz, 2 ch, float32".
std::string DescribeFormat(const SourceFormat& f);

// head: the first bytes of the file (up to kWavHeadBytes); fileBytes: the file's whole length,
// which bounds the data chunk of a file cut short or written while it grew.
WavHeaderResult ParseWavHeader(std::span<const uint8_t> head, uint64_t fileBytes);

} // namespace ob::route
