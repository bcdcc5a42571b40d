#pragma once
// How interleaved samples are encoded, for WAV files and endpoint mix formats alike.
#include <cstdint>

namespace ob::route {

enum class SampleEncoding { Unsigned8, Int16, Int24, Int32, Float32, Float64 };

struct SourceFormat {
    SampleEncoding encoding = SampleEncoding::Int16;
    uint16_t channels = 2;
    uint32_t channelMask = 0; // speaker positions (WAVE_FORMAT_EXTENSIBLE); 0: the usual order
    uint32_t sampleRate = 48000;
};

inline uint32_t BytesPerSample(SampleEncoding e) {
    switch (e) {
    case SampleEncoding::Unsigned8:
        return 1;
    case SampleEncoding::Int16:
        return 2;
    case SampleEncoding::Int24:
        return 3;
    case SampleEncoding::Int32:
    case SampleEncoding::Float32:
        return 4;
    case SampleEncoding::Float64:
        return 8;
    }
    return 0;
}

inline uint32_t BytesPerFrame(const SourceFormat& f) {
    return BytesPerSample(f.encoding) * f.channels;
}

// Channels a source may have: up to WAVE_FORMAT_EXTENSIBLE's 18 speaker positions and beyond.
inline constexpr uint16_t kMaxSourceChannels = 32;

// "float32", "int16", ...
const char* EncodingName(SampleEncoding e);

// Maps a WAVEFORMATEX tag (or an extensible format's sub-format tag) and its bit depths to an
// encoding; false for anything else. validBits 0 means all of the container.
bool EncodingFor(uint16_t formatTag, uint16_t containerBits, uint16_t validBits,
                 SampleEncoding& out);

} // namespace ob::route
