#include "stream/stretch_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using ob::RingView;
using ob::ScratchBuffer;
using ob::StretchCopy;

constexpr uint32_t kAvgBytes48k = 192000;

// A ring of exactly `size` heap bytes, so that the sanitizers catch any read past its end.
struct Ring {
    std::vector<uint8_t> bytes;
    uint32_t blockAlign = 4;
    uint32_t avgBytesPerSec = kAvgBytes48k;

    explicit Ring(uint32_t size, uint32_t seed = 1) : bytes(size) {
        std::mt19937 gen(seed);
        for (auto& b : bytes) {
            b = static_cast<uint8_t>(gen());
        }
    }
    RingView View() const {
        return RingView{bytes.data(), static_cast<uint32_t>(bytes.size()), blockAlign,
                        avgBytesPerSec};
    }
    int16_t Sample(uint32_t byteOffset) const {
        int16_t s;
        std::memcpy(&s, &bytes[byteOffset % bytes.size()], 2);
        return s;
    }
    void SetSample(uint32_t byteOffset, int16_t s) { std::memcpy(&bytes[byteOffset], &s, 2); }
};

int16_t OutSample(const std::vector<uint8_t>& out, uint32_t frame, unsigned channel) {
    int16_t s;
    std::memcpy(&s, &out[frame * 4 + channel * 2], 2);
    return s;
}

// The fixed-point rule written out plainly, in 32-bit arithmetic, over a block in one piece.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& block, uint32_t dstSize) {
    const auto srcSize = static_cast<int32_t>(block.size());
    const int32_t srcFrames = srcSize / 4;
    const int32_t count = srcFrames - (srcSize - static_cast<int32_t>(dstSize)) / 4 - 1;
    const int32_t step = (srcFrames * 4096 - 4096) / count;
    auto s = [&](int32_t frame, int ch) {
        int16_t v;
        std::memcpy(&v, &block[frame * 4 + ch * 2], 2);
        return static_cast<int32_t>(v);
    };
    std::vector<uint8_t> out(dstSize);
    auto put = [&](int32_t frame, int ch, int32_t v) {
        const auto x = static_cast<int16_t>(v);
        std::memcpy(&out[frame * 4 + ch * 2], &x, 2);
    };
    int32_t pos = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = pos / 4096;
        const int32_t f = pos & 4095;
        for (int ch = 0; ch < 2; ++ch) {
            put(i, ch, (f * s(k + 1, ch) + (4096 - f) * s(k, ch)) / 4096);
        }
        pos += step;
    }
    put(count, 0, s(srcFrames - 1, 0));
    put(count, 1, s(srcFrames - 1, 1));
    return out;
}

std::vector<uint8_t> Block(const Ring& ring, uint32_t readPos, uint32_t n) {
    std::vector<uint8_t> block(n);
    for (uint32_t i = 0; i < n; ++i) {
        block[i] = ring.bytes[(readPos + i) % ring.bytes.size()];
    }
    return block;
}

std::vector<uint8_t> Copy(const Ring& ring, ScratchBuffer& scratch, uint32_t dstSize,
                          uint32_t readPos, uint32_t srcSize, uint8_t fill = 0xAA) {
    std::vector<uint8_t> out(dstSize, fill);
    EXPECT_EQ(StretchCopy(ring.View(), scratch, out.data(), dstSize, readPos, srcSize),
              static_cast<int32_t>(srcSize));
    return out;
}

struct Worked {
    int percent;
    uint32_t srcSize;
    uint64_t step;
    uint64_t lastFrame;
    uint64_t lastFraction;
};
constexpr Worked kWorked[] = {
    {99, 1904, 4061, 473, 3750},
    {101, 1936, 4130, 481, 3964},
    {102, 1956, 4172, 486, 3560},
};

TEST(StretchCopy, StepsAndLastPositionsOfTheWorkedValues) {
    for (const auto& w : kWorked) {
        const uint64_t step = ob::FixedPointStep(w.srcSize / 4, 480);
        EXPECT_EQ(step, w.step) << w.percent;
        const uint64_t last = 478 * step;
        EXPECT_EQ(last / 4096, w.lastFrame) << w.percent;
        EXPECT_EQ(last % 4096, w.lastFraction) << w.percent;
    }
}

TEST(StretchCopy, FirstSecondAndLastFramesAt102Percent) {
    const Ring ring(8192);
    ScratchBuffer scratch;
    const auto out = Copy(ring, scratch, 1920, 0, 1956);
    for (unsigned ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(OutSample(out, 0, ch), ring.Sample(ch * 2));
        EXPECT_EQ(OutSample(out, 479, ch), ring.Sample(488 * 4 + ch * 2));
        const int32_t expected =
            (76 * ring.Sample(2 * 4 + ch * 2) + 4020 * ring.Sample(1 * 4 + ch * 2)) / 4096;
        EXPECT_EQ(OutSample(out, 1, ch), expected);
    }
}

TEST(StretchCopy, MatchesTheFixedPointRuleAtEverySpeed) {
    const Ring ring(64 * 1024, 7);
    for (uint32_t dstSize : {440u, 1764u, 1920u, 7680u}) {
        const uint32_t frames = dstSize / 4;
        for (int percent : {99, 101, 102}) {
            const uint32_t srcSize =
                dstSize + 4 * ((percent - 100) * static_cast<int>(frames) / 100);
            ScratchBuffer scratch;
            const auto out = Copy(ring, scratch, dstSize, 1000, srcSize);
            EXPECT_EQ(out, Reference(Block(ring, 1000, srcSize), dstSize))
                << dstSize << " at " << percent;
        }
    }
}

TEST(StretchCopy, FullScaleSamplesNeitherSaturateNorWrap) {
    Ring ring(8192);
    const int16_t extremes[] = {-32768, 32767, -32767, 0, -1, 1, 32766, -32768};
    for (uint32_t at = 0; at < 8192; at += 2) {
        ring.SetSample(at, extremes[(at / 2 * 7 + at / 6) % 8]);
    }
    for (uint32_t srcSize : {1904u, 1936u, 1956u}) {
        ScratchBuffer scratch;
        EXPECT_EQ(Copy(ring, scratch, 1920, 64, srcSize),
                  Reference(Block(ring, 64, srcSize), 1920));
        EXPECT_EQ(Copy(ring, scratch, 1920, 7000, srcSize),
                  Reference(Block(ring, 7000, srcSize), 1920));
    }
}

TEST(StretchCopy, NegativeHalvesTruncateTowardZero) {
    // Three source frames into five output frames: step 2048, so output frame 1 lies halfway.
    Ring ring(12);
    ring.SetSample(0, -3);
    ring.SetSample(4, -2);
    ring.SetSample(2, 3);
    ring.SetSample(6, 2);
    ScratchBuffer scratch;
    const auto out = Copy(ring, scratch, 20, 0, 12);
    EXPECT_EQ(OutSample(out, 1, 0), -2); // -2.5, not -3
    EXPECT_EQ(OutSample(out, 1, 1), 2);  // 2.5
}

// Every read position from well before the ring end to past it, through the scratch buffer and
// straight from the ring: always the output of the same block lying in one piece.
TEST(StretchCopy, WrappedBlocksEqualTheBlockInOnePiece) {
    const Ring ring(4096, 3);
    ScratchBuffer viaScratch;
    ScratchBuffer none;
    none.Allocate(0); // a scratch that could not be allocated
    for (uint32_t srcSize : {1904u, 1936u, 1956u}) {
        for (uint32_t r = 4096 - srcSize - 8; r < 4096; r += 20) {
            const auto want = Reference(Block(ring, r, srcSize), 1920);
            EXPECT_EQ(Copy(ring, viaScratch, 1920, r, srcSize), want) << r;
            EXPECT_EQ(Copy(ring, none, 1920, r, srcSize), want) << r;
        }
    }
    EXPECT_TRUE(viaScratch.Allocated());
}

TEST(StretchCopy, EqualLengthsCopyAcrossAndUpToTheRingEnd) {
    const Ring ring(4000);
    ScratchBuffer scratch;
    // Across the end: the ring's tail, then its head.
    auto out = Copy(ring, scratch, 1920, 3000, 1920);
    EXPECT_EQ(0, std::memcmp(out.data(), &ring.bytes[3000], 1000));
    EXPECT_EQ(0, std::memcmp(out.data() + 1000, &ring.bytes[0], 920));
    // Ending exactly at the end: one piece.
    out = Copy(ring, scratch, 1920, 2080, 1920);
    EXPECT_EQ(0, std::memcmp(out.data(), &ring.bytes[2080], 1920));
    EXPECT_FALSE(scratch.Attempted()); // copies never need the scratch buffer
}

TEST(StretchCopy, TwoByteFramesAreCopiedNotInterpolated) {
    Ring ring(3000);
    ring.blockAlign = 2;
    struct Case {
        uint32_t srcSize;
        uint32_t copied;
    } const cases[] = {{950, 950}, {968, 960}, {978, 960}}; // 99, 101, 102 percent of 960
    for (const auto& c : cases) {
        for (uint32_t readPos : {0u, 2500u}) {
            ScratchBuffer scratch;
            const auto out = Copy(ring, scratch, 960, readPos, c.srcSize);
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.copied),
                      Block(ring, readPos, c.copied));
            for (uint32_t i = c.copied; i < 960; ++i) {
                ASSERT_EQ(out[i], 0xAA) << "byte " << i << " was written";
            }
        }
    }
}

TEST(ScratchBuffer, AllocatedOnceByTheFirstWrappedInterpolation) {
    const Ring ring(4096);
    ScratchBuffer scratch;
    Copy(ring, scratch, 1920, 0, 1956); // in one piece: read in place
    EXPECT_FALSE(scratch.Attempted());
    Copy(ring, scratch, 1920, 3000, 1956);
    ASSERT_TRUE(scratch.Allocated());
    EXPECT_EQ(scratch.Size(), kAvgBytes48k); // one second of audio
    const uint8_t* block = scratch.Data();
    Copy(ring, scratch, 1920, 3500, 1904);
    EXPECT_EQ(scratch.Data(), block);
    scratch.Release();
    EXPECT_FALSE(scratch.Attempted());
    EXPECT_EQ(scratch.Data(), nullptr);
}

TEST(ScratchBuffer, ABlockLongerThanTheScratchIsReadFromTheRing) {
    const Ring ring(4096, 5);
    ScratchBuffer scratch;
    ASSERT_TRUE(scratch.Allocate(64)); // far shorter than the block
    const auto out = Copy(ring, scratch, 1920, 3000, 1956);
    EXPECT_EQ(out, Reference(Block(ring, 3000, 1956), 1920));
    EXPECT_EQ(scratch.Size(), 64u);
}

TEST(ScratchBuffer, SizedByTheBlockWhenLongerThanASecondAndCapped) {
    Ring ring(8192);
    ring.avgBytesPerSec = 1000; // a block of 1956 bytes is "longer than a second"
    ScratchBuffer scratch;
    Copy(ring, scratch, 1920, 7000, 1956);
    EXPECT_EQ(scratch.Size(), 1956u);

    ring.avgBytesPerSec = 0xFFFFFFFF; // a header's claim does not size the allocation
    ScratchBuffer capped;
    Copy(ring, capped, 1920, 7000, 1956);
    EXPECT_EQ(capped.Size(), ob::kMaxScratchBytes);
}

// Inputs a host that breaks its promises can bring about: nothing is read outside the ring
// (the sanitizers watch the exact-size ring) and nothing written past dstSize.
TEST(StretchCopy, HostileSizesStayInsideTheRingAndTheOutput) {
    const Ring ring(1001, 9); // not a multiple of 4
    struct Case {
        uint32_t dstSize, readPos, srcSize;
    } const cases[] = {
        {1920, 5000, 1956}, // read position beyond the ring
        {1920, 3, 1920},    // block longer than the ring, equal lengths
        {1920, 900, 2500},  // block longer than the ring, interpolated
        {1921, 900, 1956},  // output not whole frames
        {1920, 998, 1957},  // source not whole frames, straddling the end
        {4, 500, 1956},     // one output frame
        {3, 500, 1956},     // not even one output frame
        {1920, 999, 4},     // one source frame
        {1920, 999, 3},     // no whole source frame
        {0, 10, 100},       // nothing to write
    };
    for (const auto& c : cases) {
        ScratchBuffer scratch;
        std::vector<uint8_t> out(c.dstSize + 8, 0xAA);
        EXPECT_EQ(StretchCopy(ring.View(), scratch, out.data(), c.dstSize, c.readPos, c.srcSize),
                  static_cast<int32_t>(c.srcSize));
        for (uint32_t i = c.dstSize; i < out.size(); ++i) {
            ASSERT_EQ(out[i], 0xAA) << c.dstSize << "/" << c.srcSize << " wrote past the output";
        }
    }
}

TEST(StretchCopy, DegenerateBlocksFollowTheFirstAndLastFrameRule) {
    const Ring ring(1000, 11);
    ScratchBuffer scratch;
    // One output frame: it is the last source frame.
    auto out = Copy(ring, scratch, 4, 100, 1956);
    EXPECT_EQ(OutSample(out, 0, 0), ring.Sample(100 + 488 * 4));
    // One source frame: every output frame is that frame.
    out = Copy(ring, scratch, 16, 100, 4);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(OutSample(out, i, 1), ring.Sample(102));
    }
    // A partial output frame is zeroed; no whole source frame gives silence.
    out = Copy(ring, scratch, 10, 100, 12);
    EXPECT_EQ(out[8], 0);
    EXPECT_EQ(out[9], 0);
    out = Copy(ring, scratch, 8, 100, 3);
    EXPECT_EQ(out, std::vector<uint8_t>(8, 0));
    // Read position beyond the ring: taken modulo the ring.
    EXPECT_EQ(Copy(ring, scratch, 100, 1000 + 40, 100), Block(ring, 40, 100));
}

TEST(StretchCopy, NoRingGivesSilence) {
    ScratchBuffer scratch;
    std::vector<uint8_t> out(16, 0xAA);
    EXPECT_EQ(StretchCopy(RingView{}, scratch, out.data(), 16, 0, 20), 20);
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0));
}

} // namespace
