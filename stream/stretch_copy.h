#pragma once
// Copies one output buffer from the host's byte ring, stretched or compressed by linear
// interpolation in 12-bit fixed point when the source and output lengths differ.
#include "stream/scratch_buffer.h"

#include <cstddef>
#include <cstdint>

namespace ob {

// The ring as the reader mapped it. `size` is both the modulus of ring positions and the number
// of bytes that are safe to read from `data`: the caller passes the length it mapped, never a
// header field that may have changed since.
struct RingView {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t blockAlign = 0;     // nBlockAlign: 4 selects interpolation, anything else a copy
    uint32_t avgBytesPerSec = 0; // nAvgBytesPerSec: sizes the scratch buffer (one second)
};

// One frame in the fixed-point position: positions advance in 1/4096 of a frame.
inline constexpr int32_t kFixedPointOne = 4096;
// Interpolation handles 16-bit stereo only.
inline constexpr uint32_t kInterpolatedFrameBytes = 4;
// The scratch buffer never grows past this, whatever a header claims for one second of audio.
inline constexpr size_t kMaxScratchBytes = 16u << 20;

// The source distance between neighbouring output frames, in 1/4096 of a frame, when srcFrames
// source frames are resampled to dstFrames output frames (0 when either is below 2).
uint64_t FixedPointStep(uint32_t srcFrames, uint32_t dstFrames);

// Copies n ring bytes from readPos (taken modulo the ring size) into out, continuing at the
// ring's start as often as needed. Writes nothing when the ring is empty.
void RingCopy(const RingView& ring, uint32_t readPos, uint32_t n, uint8_t* out);

// Fills dstSize bytes of out from srcSize ring bytes starting at readPos and returns srcSize,
// the number of ring bytes consumed. Never reads outside [ring.data, ring.data + ring.size),
// never writes past out + dstSize, never allocates except the scratch buffer's one block.
int32_t StretchCopy(const RingView& ring, ScratchBuffer& scratch, uint8_t* out, uint32_t dstSize,
                    uint32_t readPos, uint32_t srcSize);

} // namespace ob
