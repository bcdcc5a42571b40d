#pragma once
// The arithmetic of a stream format: block align, frames per buffer and buffer bytes, with the
// truncation rules the rest of the stream relies on.
#include <cstdint>
#include <optional>

namespace ob {

// 100-ns units in a millisecond.
inline constexpr int64_t kUnitsPerMs = 10000;

// channels * bits / 8, truncating.
uint32_t BlockAlign(uint32_t channels, uint32_t bitsPerSample);

// avgTimePerFrame / 10000 (signed 64-bit, truncating), taken as a 32-bit integer, times the
// sample rate in 32-bit arithmetic, divided by 1000 as an unsigned 32-bit value. The 32-bit
// steps wrap exactly as the rule says; CheckedBufferBytes tells whether they stay in range.
uint32_t FramesPerBuffer(int64_t avgTimePerFrame, uint32_t sampleRate);

// frames * blockAlign in 32-bit arithmetic.
uint32_t BufferBytes(uint32_t framesPerBuffer, uint32_t blockAlign);

// The buffer bytes of a format when no step of the rule leaves 32 bits and the buffer is not
// empty: a whole millisecond count in 1..INT32_MAX, the rate product, the byte count and the
// bytes per second (nBlockAlign * rate, which the media type carries in 32 bits) all fit, and
// channels, bits and block align fit the 16-bit fields of the wave format.
// Nothing otherwise: such a format is refused, not wrapped.
std::optional<uint32_t> CheckedBufferBytes(int64_t avgTimePerFrame, uint32_t sampleRate,
                                           uint32_t channels, uint32_t bitsPerSample);

} // namespace ob
