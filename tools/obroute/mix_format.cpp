/*
 * Describes a Windows wave format with the same byte parser that reads WAV fmt chunks, and builds
 * the format of a line.
 */
#include "tools/obroute/mix_format.h"

#include "tools/obroute/wav_reader.h"

#include <span>

namespace ob::route {

std::string DescribeWaveFormat(const WAVEFORMATEX& w, SourceFormat& f, bool* ok) {
    // The extension follows the 18 bytes in the same block, cbSize bytes long.
    const size_t bytes =
        sizeof(WAVEFORMATEX) +
        (w.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? static_cast<size_t>(w.cbSize) : 0);
    const std::string error =
        ParseWaveFormat(std::span(reinterpret_cast<const uint8_t*>(&w), bytes), f);
    if (ok != nullptr) {
        *ok = error.empty();
    }
    return error.empty() ? DescribeFormat(f) : "(unusable: " + error + ")";
}

WAVEFORMATEX LineWaveFormat(uint32_t rate) {
    WAVEFORMATEX w{};
    w.wFormatTag = WAVE_FORMAT_PCM;
    w.nChannels = 2;
    w.nSamplesPerSec = rate;
    w.wBitsPerSample = 16;
    // Two channels of 2 bytes each.
    w.nBlockAlign = 4;
    w.nAvgBytesPerSec = rate * 4;
    return w;
}

} // namespace ob::route
