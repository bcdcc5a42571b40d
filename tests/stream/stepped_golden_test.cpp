// The stepped copy's output for a fixed input and a fixed course of the host's writer, as one
// checksum taken before the continuous drift correction was added: the default mode is
// byte-identical to what it was.
#include "stream/cycle_math.h"
#include "stream/stretch_copy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ob {
namespace {

uint64_t Fnv1a(uint64_t hash, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    return hash;
}

TEST(SteppedCopy, OutputForAFixedInputIsAsItWasBeforeTheContinuousMode) {
    constexpr uint32_t kRingBytes = 192000; // one second at 48 kHz
    constexpr uint32_t kDst = 1920;
    std::vector<uint8_t> ring(kRingBytes);
    uint32_t noise = 12345;
    for (uint32_t i = 0; i < kRingBytes / 2; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double tone = 12000 * std::sin(i * 0.0731);
        const auto v =
            static_cast<int16_t>(std::lround(tone) + static_cast<int>(noise >> 24) - 128);
        ring[2 * i] = static_cast<uint8_t>(v);
        ring[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    }
    const RingView view{ring.data(), kRingBytes, 4, 192000};
    ScratchBuffer scratch;
    std::vector<uint8_t> out(kDst);
    uint64_t hash = 14695981039346656037ull;
    uint32_t r = 0;
    int seen[6] = {}; // 99, 100, 101, 102 percent, silent, resynced
    uint32_t w = 100000;
    // The writer's advance per cycle, in bytes: fast, slow, stalled and steady stretches that
    // take the line through every speed, a resync, silent buffers and the ring's end.
    const uint32_t advances[] = {1920, 2400, 1200, 0, 0, 1920, 3000, 1960, 1900, 1920};
    for (int c = 0; c < 600; ++c) {
        w = (w + advances[(c / 7) % std::size(advances)]) % kRingBytes;
        const LinkedCycleDecision d =
            DecideLinkedCycle(LinkedCycleInput{w, r, kRingBytes, 4, 192000, kDst, 100, 10});
        if (d.muon) {
            std::fill(out.begin(), out.end(), 0);
        } else {
            const int32_t consumed =
                StretchCopy(view, scratch, out.data(), kDst, d.copyFrom, d.srcSize);
            r = AdvanceReadPosition(d.copyFrom, static_cast<uint32_t>(consumed), kRingBytes);
        }
        hash = Fnv1a(hash, out.data(), out.size());
        ++seen[d.muon ? 4 : d.resynced ? 5 : d.percent == 99 ? 0 : d.percent - 100 + 1];
        const int32_t fields[] = {d.percent, static_cast<int32_t>(d.srcSize), d.muon, d.resynced};
        hash = Fnv1a(hash, reinterpret_cast<const uint8_t*>(fields), sizeof fields);
    }
    // The course took the line through every case it is meant to.
    for (int i = 0; i < 6; ++i) {
        EXPECT_GT(seen[i], 0) << "case " << i;
    }
    EXPECT_EQ(hash, 8752411506843208013ull);
}

} // namespace
} // namespace ob
