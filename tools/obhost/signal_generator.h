#pragma once
// Test signals a host publishes: a 440 Hz sine, or a ramp whose samples rise by one per frame so
// that a reader's gaps, repeats and stretches show in what it recorded.
#include "tools/obhost/host_options.h"

#include <cstdint>

namespace ob::tools {

class SignalGenerator {
public:
    SignalGenerator(SignalKind kind, uint32_t sampleRate, uint16_t channels, uint16_t bits,
                    uint32_t toneHz = 440);

    uint32_t FrameBytes() const { return frameBytes_; }
    uint64_t FramesMade() const { return frame_; }
    // Writes frames whole frames (frames × FrameBytes() bytes) of little-endian PCM into out:
    // 8-bit unsigned, 16/24/32-bit signed, every channel alike.
    void Fill(uint8_t* out, uint32_t frames);
    // Moves on by frames without making them: a host whose source lost that much audio.
    void Skip(uint64_t frames) { frame_ += frames; }

private:
    int64_t SampleOf(uint64_t frame) const;

    SignalKind kind_;
    uint32_t sampleRate_;
    uint16_t channels_;
    uint16_t bytesPerSample_;
    uint32_t frameBytes_;
    uint32_t toneHz_;
    uint64_t frame_ = 0;
};

// The value a ramp holds at a frame, as the sample width stores it (the low bits of the frame
// number, two's complement; offset by 128 for unsigned 8-bit).
int64_t RampSample(uint64_t frame, uint16_t bits);

} // namespace ob::tools
