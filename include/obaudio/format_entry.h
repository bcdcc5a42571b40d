#pragma once
#include <cstdint>

namespace ob {

// One stream format. avgTimePerFrame is the duration of one output buffer in 100-ns units,
// bufferBytes its length, delayMs the delay limit behind the host's write position.
struct FormatEntry {
    uint32_t sampleRate;
    uint32_t channels;
    uint32_t bitsPerSample;
    int64_t avgTimePerFrame;
    uint32_t bufferBytes;
    uint32_t delayMs;
};

// The settings of "ObAudioCapture.ini", with their defaults. iDriftCorrection 1 selects the
// continuous drift correction; any other value the stepped copy.
struct FilterSettings {
    int32_t iDefaultAllocatorMS = 10;
    int32_t iDefaultDelayMS = 100;
    int32_t iDebugLog = 0;
    int32_t iDriftCorrection = 0;
};

} // namespace ob
