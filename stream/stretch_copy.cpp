#include "stream/stretch_copy.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ob {
namespace {

static_assert(std::endian::native == std::endian::little, "ring samples are little-endian");

// One 16-bit stereo frame, widened for the fixed-point arithmetic.
struct Frame {
    int32_t left;
    int32_t right;
};

Frame UnpackFrame(uint32_t word) {
    return Frame{static_cast<int16_t>(static_cast<uint16_t>(word)),
                 static_cast<int16_t>(static_cast<uint16_t>(word >> 16))};
}

uint32_t PackFrame(int32_t left, int32_t right) {
    return static_cast<uint32_t>(static_cast<uint16_t>(left)) |
           (static_cast<uint32_t>(static_cast<uint16_t>(right)) << 16);
}

// Frames of a block that lies in one piece (in the ring or in the scratch buffer).
struct ContiguousFrames {
    const uint8_t* block;
    uint32_t Word(uint64_t frame) const {
        uint32_t w;
        std::memcpy(&w, block + frame * kInterpolatedFrameBytes, sizeof w);
        return w;
    }
};

// Frames of a block read in place around the ring, byte by byte modulo its size. Used only when
// the scratch buffer cannot hold the block; slower, but gives the same frames.
struct WrappingFrames {
    const uint8_t* ring;
    uint32_t size;
    uint32_t start;
    uint32_t Word(uint64_t frame) const {
        const uint64_t at = start + frame * kInterpolatedFrameBytes;
        uint32_t w = 0;
        for (unsigned b = 0; b < kInterpolatedFrameBytes; ++b) {
            w |= static_cast<uint32_t>(ring[(at + b) % size]) << (8 * b);
        }
        return w;
    }
};

void StoreWord(uint8_t* out, uint64_t frame, uint32_t word) {
    std::memcpy(out + frame * kInterpolatedFrameBytes, &word, sizeof word);
}

// (f * next + (4096 - f) * here) / 4096 in 32-bit arithmetic; the signed division truncates
// toward zero, as the fixed-point rule asks (not down).
int32_t Mix(int32_t here, int32_t next, int32_t f) {
    return (f * next + (kFixedPointOne - f) * here) / kFixedPointOne;
}

// Output frames [begin, end) at positions begin * step, (begin + 1) * step, ...: the plain form,
// for any source.
template <typename Frames>
void MixFrames(const Frames& src, uint64_t step, uint32_t begin, uint32_t end, uint8_t* out) {
    uint64_t pos = begin * step;
    for (uint32_t i = begin; i < end; ++i) {
        const uint64_t k = pos / kFixedPointOne;
        const auto f = static_cast<int32_t>(pos % kFixedPointOne);
        const Frame here = UnpackFrame(src.Word(k));
        const Frame next = UnpackFrame(src.Word(k + 1));
        StoreWord(out, i, PackFrame(Mix(here.left, next.left, f), Mix(here.right, next.right, f)));
        pos += step;
    }
}

// The same for a block in one piece, two output frames at a time: each frame's neighbours k and
// k + 1 are read as one 8-byte load, and one multiply-add per channel forms
// f * S[k+1] + (4096 - f) * S[k] in 32 bits exactly as the plain form does.
uint32_t MixFramesInPairs(const ContiguousFrames& src, uint64_t step, uint32_t count,
                          uint8_t* out) {
#if defined(__SSE2__)
    const __m128i roundUp = _mm_set1_epi32(kFixedPointOne - 1);
    uint64_t pos = 0;
    uint32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const uint64_t pos1 = pos + step;
        const uint64_t k0 = pos / kFixedPointOne;
        const uint64_t k1 = pos1 / kFixedPointOne;
        const auto f0 = static_cast<uint32_t>(pos % kFixedPointOne);
        const auto f1 = static_cast<uint32_t>(pos1 % kFixedPointOne);
        // Samples as (here.left, next.left, here.right, next.right) for each of the two frames.
        __m128i pairs = _mm_unpacklo_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src.block + k0 * 4)),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src.block + k1 * 4)));
        pairs = _mm_shufflelo_epi16(pairs, _MM_SHUFFLE(3, 1, 2, 0));
        pairs = _mm_shufflehi_epi16(pairs, _MM_SHUFFLE(3, 1, 2, 0));
        // Weights (4096 - f, f) beside them.
        const auto w0 = static_cast<int32_t>((kFixedPointOne - f0) | (f0 << 16));
        const auto w1 = static_cast<int32_t>((kFixedPointOne - f1) | (f1 << 16));
        const __m128i weights = _mm_set_epi32(w1, w1, w0, w0);
        const __m128i sums = _mm_madd_epi16(pairs, weights);
        // Division by 4096 truncating toward zero: negative sums are raised by 4095 first.
        const __m128i bias = _mm_and_si128(_mm_srai_epi32(sums, 31), roundUp);
        const __m128i mixed = _mm_srai_epi32(_mm_add_epi32(sums, bias), 12);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * kInterpolatedFrameBytes),
                         _mm_packs_epi32(mixed, mixed));
        pos = pos1 + step;
    }
    return i;
#else
    (void)src;
    (void)step;
    (void)count;
    (void)out;
    return 0;
#endif
}

// Resamples srcFrames source frames into dstFrames output frames (both at least 1). The first
// output frame is S[0], the last S[srcFrames - 1]; the ones between lie step/4096 frames apart.
// Every position read is at most srcFrames - 1, because (count - 1) * step is below
// (srcFrames - 1) * 4096. Positions are 64-bit so that oversized blocks cannot overflow; for
// every block below 2 MB the results are those of 32-bit arithmetic.
template <typename Frames>
void Interpolate(const Frames& src, uint32_t srcFrames, uint8_t* out, uint32_t dstFrames) {
    const uint32_t count = dstFrames - 1;
    if (srcFrames == 1) {
        // No neighbour to interpolate with: every output frame is the only source frame.
        for (uint32_t i = 0; i < count; ++i) {
            StoreWord(out, i, src.Word(0));
        }
    } else if (count > 0) {
        const uint64_t step = FixedPointStep(srcFrames, dstFrames);
        uint32_t done = 0;
        if constexpr (std::is_same_v<Frames, ContiguousFrames>) {
            done = MixFramesInPairs(src, step, count, out);
        }
        MixFrames(src, step, done, count, out);
    }
    StoreWord(out, count, src.Word(srcFrames - 1));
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
