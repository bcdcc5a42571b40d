#pragma once
#include <cstdint>

namespace ob {

// The host's format as the one-time probe of a line's header finds it.
struct HostFormat {
    uint32_t sampleRate;     // nSamplesPerSec
    uint16_t channels;       // nChannels
    uint16_t bitsPerSample;  // wBitsPerSample
    int64_t avgTimePerFrame; // header offset 40, 100-ns units
    uint32_t delayMs;        // header offset 36
};

} // namespace ob
