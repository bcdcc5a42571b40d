#include "stream/stretch_copy.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ob {
namespace {

static_assert(std::endian::native == std::endian::little, "ring samples are little-endian");

// Frames of a block that lies in one piece (in the ring or in the scratch buffer).
struct ContiguousFrames {
    const uint8_t* block;
    int32_t Sample(uint64_t frame, unsigned channel) const {
        int16_t s;
        std::memcpy(&s, block + frame * kInterpolatedFrameBytes + channel * 2, sizeof s);
        return s;
    }
};

// Frames of a block read in place around the ring, byte by byte modulo its size. Used only when
// the scratch buffer cannot hold the block; slower, but gives the same samples.
struct WrappingFrames {
    const uint8_t* ring;
    uint32_t size;
    uint32_t start;
    int32_t Sample(uint64_t frame, unsigned channel) const {
        const uint64_t at = start + frame * kInterpolatedFrameBytes + channel * 2;
        const auto lo = static_cast<uint16_t>(ring[at % size]);
        const auto hi = static_cast<uint16_t>(ring[(at + 1) % size]);
        return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
    }
};

void StoreSample(uint8_t* out, uint64_t frame, unsigned channel, int32_t value) {
    const auto s = static_cast<int16_t>(value);
    std::memcpy(out + frame * kInterpolatedFrameBytes + channel * 2, &s, sizeof s);
}

// Resamples srcFrames source frames into dstFrames output frames (both at least 1). The first
// output frame is S[0], the last S[srcFrames - 1]; the ones between lie step/4096 frames apart.
// Every position read is at most srcFrames - 1, because (count - 1) * step is below
// (srcFrames - 1) * 4096. Arithmetic is 64-bit where the 32-bit forms could overflow for
// oversized blocks; for every block below 2 MB the results are those of 32-bit arithmetic.
template <typename Frames>
void Interpolate(const Frames& src, uint32_t srcFrames, uint8_t* out, uint32_t dstFrames) {
    const uint32_t count = dstFrames - 1;
    if (srcFrames == 1) {
        // No neighbour to interpolate with: every output frame is the only source frame.
        for (uint32_t i = 0; i < count; ++i) {
            StoreSample(out, i, 0, src.Sample(0, 0));
            StoreSample(out, i, 1, src.Sample(0, 1));
        }
    } else if (count > 0) {
        const uint64_t step = FixedPointStep(srcFrames, dstFrames);
        uint64_t pos = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t k = pos / kFixedPointOne;
            const auto f = static_cast<int32_t>(pos % kFixedPointOne);
            for (unsigned ch = 0; ch < 2; ++ch) {
                // Signed division truncates toward zero, as the fixed-point rule asks.
                const int32_t mixed =
                    f * src.Sample(k + 1, ch) + (kFixedPointOne - f) * src.Sample(k, ch);
                StoreSample(out, i, ch, mixed / kFixedPointOne);
            }
            pos += step;
        }
    }
    StoreSample(out, count, 0, src.Sample(srcFrames - 1, 0));
    StoreSample(out, count, 1, src.Sample(srcFrames - 1, 1));
}

// Whole 4-byte frames only: a length that is not a multiple of 4 (a host breaking its promises)
// uses its whole frames, and the output's partial frame is zeroed. With both lengths in whole
// frames the output frame count dstSize/4 equals the count of the fixed-point rule.
void InterpolateBlock(const RingView& ring, ScratchBuffer& scratch, uint8_t* out, uint32_t dstSize,
                      uint32_t readPos, uint32_t srcSize) {
    const uint32_t srcFrames = srcSize / kInterpolatedFrameBytes;
    const uint32_t dstFrames = dstSize / kInterpolatedFrameBytes;
    const uint32_t written = dstFrames * kInterpolatedFrameBytes;
    if (srcFrames == 0 || dstFrames == 0) {
        std::memset(out, 0, dstSize);
        return;
    }
    std::memset(out + written, 0, dstSize - written);

    if (static_cast<uint64_t>(readPos) + srcSize <= ring.size) {
        Interpolate(ContiguousFrames{ring.data + readPos}, srcFrames, out, dstFrames);
        return;
    }
    // The block runs over the ring end. The scratch buffer is allocated once, at the first such
    // block: one second of audio, or the whole block when buffers are longer than a second,
    // never more than kMaxScratchBytes. A block it cannot hold (longer than the scratch, or no
    // scratch because allocation failed) is interpolated straight from the ring instead.
    if (!scratch.Attempted() && srcSize <= kMaxScratchBytes) {
        scratch.Allocate(
            std::min<size_t>(std::max(ring.avgBytesPerSec, srcSize), kMaxScratchBytes));
    }
    if (scratch.Allocated() && srcSize <= scratch.Size()) {
        RingCopy(ring, readPos, srcSize, scratch.Data());
        Interpolate(ContiguousFrames{scratch.Data()}, srcFrames, out, dstFrames);
    } else {
        Interpolate(WrappingFrames{ring.data, ring.size, readPos}, srcFrames, out, dstFrames);
    }
}

} // namespace

uint64_t FixedPointStep(uint32_t srcFrames, uint32_t dstFrames) {
    if (srcFrames < 2 || dstFrames < 2) {
        return 0;
    }
    return (static_cast<uint64_t>(srcFrames) * kFixedPointOne - kFixedPointOne) / (dstFrames - 1);
}

void RingCopy(const RingView& ring, uint32_t readPos, uint32_t n, uint8_t* out) {
    if (ring.data == nullptr || ring.size == 0) {
        return;
    }
    uint32_t pos = readPos % ring.size;
    while (n > 0) {
        const uint32_t chunk = std::min(n, ring.size - pos);
        std::memcpy(out, ring.data + pos, chunk);
        out += chunk;
        n -= chunk;
        pos = 0;
    }
}

int32_t StretchCopy(const RingView& ring, ScratchBuffer& scratch, uint8_t* out, uint32_t dstSize,
                    uint32_t readPos, uint32_t srcSize) {
    const auto consumed = static_cast<int32_t>(srcSize);
    if (out == nullptr) {
        return consumed;
    }
    if (ring.data == nullptr || ring.size == 0) {
        // Nothing mapped to read from: silence.
        std::memset(out, 0, dstSize);
        return consumed;
    }
    // A read position beyond the ring (the ring shrank under it) is taken modulo the ring, and a
    // block longer than the ring reads it around again: every read stays inside the ring.
    readPos %= ring.size;
    if (ring.blockAlign != kInterpolatedFrameBytes) {
        RingCopy(ring, readPos, std::min(srcSize, dstSize), out);
    } else if (srcSize == dstSize) {
        RingCopy(ring, readPos, dstSize, out);
    } else {
        InterpolateBlock(ring, scratch, out, dstSize, readPos, srcSize);
    }
    return consumed;
}

} // namespace ob
