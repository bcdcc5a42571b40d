/*
 * Makes the test signal as interleaved little-endian PCM, the same sample in each channel. A
 * sample depends only on its frame number, and the running count carries over between Fill calls,
 * so the size of the pieces does not change the signal.
 */
#include "tools/obhost/signal_generator.h"

#include <cmath>
#include <numbers>

namespace ob::tools {

namespace {

constexpr double kSineLevel = 0.5; // of full scale

} // namespace

SignalGenerator::SignalGenerator(SignalKind kind, uint32_t sampleRate, uint16_t channels,
                                 uint16_t bits, uint32_t toneHz)
    : kind_(kind), sampleRate_(sampleRate), channels_(channels),
      bytesPerSample_(static_cast<uint16_t>(bits / 8)),
      frameBytes_(uint32_t{channels} * (bits / 8)), toneHz_(toneHz) {}

// 8-bit samples are unsigned and run 0 to 255; wider ones wrap through the sign, so at 16 bits
// frame 32767 gives 32767 and frame 32768 gives -32768.
int64_t RampSample(uint64_t frame, uint16_t bits) {
    if (bits == 8) {
        return static_cast<int64_t>(frame & 0xFF);
    }
    const int shift = 64 - bits;
    // The low `bits` bits of the frame number, sign-extended.
    return static_cast<int64_t>(frame << shift) >> shift;
}

int64_t SignalGenerator::SampleOf(uint64_t frame) const {
    const uint16_t bits = static_cast<uint16_t>(bytesPerSample_ * 8);
    if (kind_ == SignalKind::Ramp) {
        return RampSample(frame, bits);
    }
    const double fullScale = std::ldexp(1.0, bits - 1) - 1.0;
    // A whole number of hertz completes its cycles each second, so the frame number can wrap at
    // the rate without a jump, and the sine's argument stays small and precise.
    const double phase =
        2.0 * std::numbers::pi * toneHz_ * static_cast<double>(frame % sampleRate_) / sampleRate_;
    const auto v = static_cast<int64_t>(std::lround(std::sin(phase) * kSineLevel * fullScale));
    // Unsigned 8-bit silence is 128.
    return bits == 8 ? v + 128 : v;
}

// out must have room for frames times the frame size.
void SignalGenerator::Fill(uint8_t* out, uint32_t frames) {
    for (uint32_t f = 0; f < frames; ++f, ++frame_) {
        const auto v = static_cast<uint64_t>(SampleOf(frame_));
        for (uint16_t c = 0; c < channels_; ++c) {
            for (uint16_t b = 0; b < bytesPerSample_; ++b) {
                *out++ = static_cast<uint8_t>(v >> (8 * b));
            }
        }
    }
}

} // namespace ob::tools
