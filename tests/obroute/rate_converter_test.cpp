/*
 * Checks a streaming sample rate converter that interpolates linearly between neighbouring stereo
 * frames. The input is a ramp, on which the right value at any fractional position is known. The
 * converter keeps its position and its last frame from one call to the next, so a stream may be
 * cut into packets anywhere, and a new stream needs a reset first.
 */
#include "tools/obroute/rate_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ob::route {
namespace {

// The right channel is the negative of the left, so swapped or mixed channels show up in the
// values.
std::vector<float> Ramp(size_t frames) {
    std::vector<float> s;
    for (size_t i = 0; i < frames; ++i) {
        s.push_back(static_cast<float>(i) / 1000.0f);
        s.push_back(-static_cast<float>(i) / 1000.0f);
    }
    return s;
}

TEST(RateConverter, SameRatePassesFramesThrough) {
    RateConverter c(48000, 48000);
    const auto in = Ramp(10);
    std::vector<float> out;
    c.Process(in, out);
    EXPECT_EQ(out, in);
}

TEST(RateConverter, InterpolatesBetweenNeighbours) {
    // Each output frame advances half an input frame. Four input frames therefore give six output
    // frames, at positions 0 to 2.5.
    RateConverter up(24000, 48000);
    std::vector<float> out;
    up.Process(Ramp(4), out);
    // Frames 0, 0.5, 1, ..., 2.5: the last input frame waits for its successor.
    const std::vector<float> expected = {0,       0,        0.0005f, -0.0005f, 0.001f,  -0.001f,
                                         0.0015f, -0.0015f, 0.002f,  -0.002f,  0.0025f, -0.0025f};
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_NEAR(out[i], expected[i], 1e-7) << i;
    }
}

TEST(RateConverter, PacketsOfAnySizeGiveTheSameStream) {
    for (const auto& [from, to] :
         {std::pair{44100u, 48000u}, std::pair{48000u, 44100u}, std::pair{96000u, 8000u}}) {
        const auto in = Ramp(4410);
        RateConverter whole(from, to);
        std::vector<float> once;
        whole.Process(in, once);
        for (size_t packet : {1u, 7u, 441u}) {
            RateConverter pieces(from, to);
            std::vector<float> cut;
            // Samples are interleaved, so offsets and lengths count two floats per frame, and a
            // cut never separates left from right.
            for (size_t at = 0; at < in.size(); at += 2 * packet) {
                const size_t n = std::min(2 * packet, in.size() - at);
                pieces.Process(std::span(in).subspan(at, n), cut);
            }
            // Compared exactly, without tolerance: carrying the position over a packet boundary
            // must not add even a rounding difference.
            EXPECT_EQ(cut, once) << from << " to " << to << " in packets of " << packet;
        }
        // The length follows the ratio over a long run, without drift.
        const double expected = (4410.0 - 1) * to / from;
        // 4410 frames span 4409 steps, so 44100 to 48000 should give about 4409 * 48000 / 44100 =
        // 4798.9 frames, within one.
        EXPECT_NEAR(static_cast<double>(once.size() / 2), expected, 1.0) << from << " to " << to;
    }
}

TEST(RateConverter, ResetStartsAFreshStream) {
    RateConverter c(44100, 48000);
    std::vector<float> first;
    std::vector<float> again;
    c.Process(Ramp(100), first);
    // Without this, the second run would go on from the position and the waiting frame of the
    // first.
    c.Reset();
    c.Process(Ramp(100), again);
    EXPECT_EQ(first, again);
}

} // namespace
} // namespace ob::route
