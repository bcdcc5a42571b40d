#pragma once
// A band-limited variable-ratio resampler for 16-bit stereo: a Kaiser-windowed sinc in a
// polyphase table, the coefficients of two neighbouring phases interpolated linearly for the
// exact fractional position of every output frame. Its input history is carried from one call
// to the next, so that consecutive buffers join without a seam; the ratio may glide from one
// value to another across a buffer.
#include "stream/stretch_copy.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ob {

// Taps of the filter and phases of its table. 48 taps give a transition band of about 0.13 of
// the sample rate at some 100 dB of stopband (flat to 0.41, 19.6 kHz at 48 kHz); 512 phases with
// linear interpolation between them keep the phase error below the 16-bit floor.
inline constexpr uint32_t kSincTaps = 48;
inline constexpr uint32_t kSincPhases = 512;
// The filter's cutoff, as a share of the input sample rate.
inline constexpr double kSincCutoff = 0.475;
// Kaiser window shape for about 100 dB of stopband attenuation.
inline constexpr double kSincKaiserBeta = 10.0;
// The output trails the newest input frame by half the filter.
inline constexpr uint32_t kSincLookaheadFrames = kSincTaps / 2;

// The filter taps of the phase at fractional offset phase / kSincPhases (phase 0 to
// kSincPhases), for tests: tap j weighs input frame k - kSincTaps/2 + 1 + j for an output at
// k + phase / kSincPhases.
float SincTap(uint32_t phase, uint32_t tap);

class SincResampler {
public:
    SincResampler() = default;
    SincResampler(const SincResampler&) = delete;
    SincResampler& operator=(const SincResampler&) = delete;

    // Makes room for calls of up to maxOutFrames output frames at ratios up to 1 + maxDeviation
    // (input frames per output frame). Allocates only when more room is needed than held; false
    // when the memory cannot be had (the resampler then holds none and must not be used).
    bool Prepare(uint32_t maxOutFrames, double maxDeviation);
    bool Prepared() const { return capacity_ > 0; }
    uint32_t MaxOutFrames() const { return maxOut_; }

    // Forgets the history: the next frame starts from silence behind it.
    void Reset();

    // Input frames the next Render of outFrames frames with the ratio gliding from `from` to `to`
    // consumes.
    uint32_t FramesNeeded(uint32_t outFrames, double from, double to) const;

    // Reads FramesNeeded(outFrames, from, to) frames of the ring from readPos (wrapping at its
    // end) into the history and writes outFrames 16-bit stereo frames into out. Returns the
    // frames consumed. outFrames beyond MaxOutFrames, or ratios beyond the prepared deviation,
    // write silence and consume nothing.
    uint32_t Render(const RingView& ring, uint32_t readPos, uint8_t* out, uint32_t outFrames,
                    double from, double to);

    // Frames the history holds ahead of the next output frame's position (its lookahead).
    double FramesAhead() const;

private:
    // Sum of the ratios of output frames [0, n) of a glide over outFrames frames.
    static double Advance(uint32_t n, uint32_t outFrames, double from, double to);
    void Append(const RingView& ring, uint32_t readPos, uint32_t frames);

    std::unique_ptr<float[]> left_;
    std::unique_ptr<float[]> right_;
    std::unique_ptr<uint8_t[]> staging_; // ring bytes of one call, read around the ring end
    uint32_t capacity_ = 0;              // frames of history room
    uint32_t maxOut_ = 0;
    uint32_t maxAppend_ = 0;
    double maxDeviation_ = 0;
    uint32_t have_ = 0; // frames in the history
    double pos_ = 0;    // position of the next output frame in the history, frames
};

} // namespace ob
