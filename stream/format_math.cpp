/*
 * Turns a buffer duration and a sample shape into frame and byte counts, once in wrapping 32-bit
 * steps and once in checked 64-bit ones that drop fractions at the same points, so both agree
 * whenever the checked form returns a value.
 */
#include "stream/format_math.h"

#include <limits>

namespace ob {

uint32_t BlockAlign(uint32_t channels, uint32_t bitsPerSample) {
    return static_cast<uint32_t>(static_cast<uint64_t>(channels) * bitsPerSample / 8);
}

uint32_t FramesPerBuffer(int64_t avgTimePerFrame, uint32_t sampleRate) {
    const auto ms = static_cast<uint32_t>(static_cast<int32_t>(avgTimePerFrame / kUnitsPerMs));
    // 22 ms at 44100 Hz is 970200 / 1000 = 970 frames; the fraction is dropped.
    return ms * sampleRate / 1000u;
}

uint32_t BufferBytes(uint32_t framesPerBuffer, uint32_t blockAlign) {
    return framesPerBuffer * blockAlign;
}

std::optional<uint32_t> CheckedBufferBytes(int64_t avgTimePerFrame, uint32_t sampleRate,
                                           uint32_t channels, uint32_t bitsPerSample) {
    constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();
    constexpr uint64_t kMax16 = std::numeric_limits<uint16_t>::max();
    const int64_t ms = avgTimePerFrame / kUnitsPerMs;
    if (ms <= 0 || ms > std::numeric_limits<int32_t>::max() || sampleRate == 0) {
        return std::nullopt;
    }
    const uint64_t blockAlign = static_cast<uint64_t>(channels) * bitsPerSample / 8;
    const uint64_t product = static_cast<uint64_t>(ms) * sampleRate;
    // The 16-bit limits have to stand before the product of block align and rate, which without
    // them could wrap even 64 bits and pass.
    if (channels > kMax16 || bitsPerSample > kMax16 || blockAlign == 0 || blockAlign > kMax16 ||
        product > kMax32 || blockAlign * sampleRate > kMax32) {
        return std::nullopt;
    }
    const uint64_t bytes = product / 1000 * blockAlign;
    if (bytes == 0 || bytes > kMax32) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(bytes);
}

} // namespace ob
