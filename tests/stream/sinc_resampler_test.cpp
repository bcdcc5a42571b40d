// The band-limited resampler against a sine computed in the test at the exact position every
// output frame stands for: the error of fixed and gliding ratios, the pitch, the seams between
// buffers, the ring's end and the bounds.
#include "stream/sinc_resampler.h"
#include "tools/common/sine_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace ob {
namespace {

constexpr double kRate = 48000;
constexpr double kLevel = 30000; // near full scale, so the 16-bit floor is about 94 dB
constexpr uint32_t kFrames = 480;

double LeftAt(double position, double hz) {
    return kLevel * std::sin(2 * std::numbers::pi * hz * position / kRate);
}
// The right channel carries another tone, so that crossed channels show.
double RightAt(double position, double hz) {
    return kLevel * std::sin(2 * std::numbers::pi * hz * 0.5 * position / kRate + 1.0);
}

// A one-second ring of the two tones: whole cycles, so it runs on seamlessly across its end.
struct SineRing {
    explicit SineRing(double hz) : hz(hz), bytes(static_cast<size_t>(kRate) * 4) {
        for (uint32_t n = 0; n < kRate; ++n) {
            const int16_t s[2] = {static_cast<int16_t>(std::lround(LeftAt(n, hz))),
                                  static_cast<int16_t>(std::lround(RightAt(n, hz)))};
            std::memcpy(&bytes[size_t{n} * 4], s, sizeof s);
        }
    }
    RingView View() const {
        return RingView{bytes.data(), static_cast<uint32_t>(bytes.size()), 4, 192000};
    }
    double hz;
    std::vector<uint8_t> bytes;
};

// Streams buffers through the resampler with the ratio glide each buffer is given, and compares
// every output frame (after the first filter's length, which starts from silence) with the tones
// at the input position it stands for.
struct Streamed {
    double errorPower = 0; // both channels
    size_t compared = 0;
    std::vector<double> left; // the output's left channel
    double SignalToErrorDb() const {
        return 10 * std::log10(kLevel * kLevel / 2 / (errorPower / compared));
    }
};

template <typename Glide>
Streamed Stream(const SineRing& ring, int buffers, Glide glide, uint32_t frames = kFrames) {
    SincResampler rs;
    EXPECT_TRUE(rs.Prepare(frames, 0.02));
    Streamed run;
    std::vector<uint8_t> out(size_t{frames} * 4);
    uint32_t readPos = 0;
    double position = 0; // input frames from the first one read
    for (int b = 0; b < buffers; ++b) {
        const auto [from, to] = glide(b);
        const uint32_t needed = rs.FramesNeeded(frames, from, to);
        EXPECT_EQ(rs.Render(ring.View(), readPos, out.data(), frames, from, to), needed);
        readPos = (readPos + needed * 4) % ring.View().size;
        for (uint32_t i = 0; i < frames; ++i) {
            int16_t s[2];
            std::memcpy(s, &out[size_t{i} * 4], sizeof s);
            run.left.push_back(s[0]);
            if (run.left.size() > kSincTaps) {
                const double el = s[0] - LeftAt(position, ring.hz);
                const double er = s[1] - RightAt(position, ring.hz);
                run.errorPower += (el * el + er * er) / 2;
                ++run.compared;
            }
            const double r = from + (to - from) * (i + 0.5) / frames;
            position += r;
        }
    }
    return run;
}

struct FixedCase {
    double hz;
    double ratio;
};

TEST(SincResampler, FixedRatiosStayAtTheSixteenBitFloorWithExactPitch) {
    const FixedCase cases[] = {{1000, 1.0},     {1000, 0.98},   {1000, 1.02},
                               {10000, 1.0},    {10000, 0.98},  {10000, 1.02},
                               {10000, 1.0005}, {10000, 0.995}, {19000, 1.01}};
    for (const FixedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz at ratio " << c.ratio);
        const SineRing ring(c.hz);
        // 120 buffers read more than the ring holds: the copies run over its end.
        const Streamed run = Stream(ring, 120, [&](int) { return std::pair{c.ratio, c.ratio}; });
        EXPECT_GT(run.SignalToErrorDb(), c.hz > 15000 ? 85.0 : 90.0);

        // The pitch of the output, in cycles per output frame, is the tone's times the ratio.
        const std::vector<double> window(run.left.end() - 2400, run.left.end());
        const tools::SineFit fit = tools::FitSine(window, c.hz * c.ratio / kRate, 0.002);
        EXPECT_NEAR(tools::Cents(fit.frequency, c.hz * c.ratio / kRate), 0.0, 0.01);
        EXPECT_NEAR(fit.amplitude, kLevel, kLevel * 1e-3);
    }
}

TEST(SincResampler, AGlidingRatioFollowsTheExactPositionsAcrossBuffers) {
    // From 0.98 to 1.02 and back over 1.6 s: every buffer glides on from where the last ended.
    const auto sweep = [](int b) {
        const auto at = [](int k) { return 1.0 + 0.02 * std::sin(k * std::numbers::pi / 80); };
        return std::pair{at(b), at(b + 1)};
    };
    for (const double hz : {1000.0, 10000.0}) {
        SCOPED_TRACE(hz);
        const Streamed run = Stream(SineRing(hz), 160, sweep);
        EXPECT_GT(run.SignalToErrorDb(), 90.0);
    }
}

TEST(SincResampler, BuffersOfAnyLengthJoinWithoutASeam) {
    // One ratio, buffers of 480 frames or of 7: the same input positions give the same output.
    const SineRing ring(10000);
    const auto fixed = [](int) { return std::pair{1.013, 1.013}; };
    const Streamed whole = Stream(ring, 10, fixed, 480);
    const Streamed pieces = Stream(ring, 10 * 480 / 7, fixed, 7);
    ASSERT_GE(pieces.left.size(), 4700u);
    for (size_t i = 0; i < 4700; ++i) {
        ASSERT_NEAR(whole.left[i], pieces.left[i], 1.0) << "frame " << i;
    }
}

TEST(SincResampler, ConsumesWhatItAsksForAndStartsAgainAfterAReset) {
    const SineRing ring(1000);
    SincResampler rs;
    ASSERT_TRUE(rs.Prepare(kFrames, 0.02));
    std::vector<uint8_t> out(kFrames * 4);
    double total = 0;
    uint64_t consumed = 0;
    for (int b = 0; b < 200; ++b) {
        const double ratio = 0.985 + 0.0001 * b;
        consumed += rs.Render(ring.View(), 0, out.data(), kFrames, ratio, ratio);
        total += ratio * kFrames;
        // The history holds half a filter ahead of the next output, give or take a frame.
        EXPECT_NEAR(rs.FramesAhead(), kSincLookaheadFrames, 1.0);
    }
    EXPECT_NEAR(static_cast<double>(consumed), total + kSincLookaheadFrames, 1.0);

    // After a reset the first output frame lies on the first frame read, from wherever it is.
    rs.Reset();
    const uint32_t at = 12000; // a quarter turn of the 1 kHz tone... times 250 cycles
    rs.Render(ring.View(), at * 4, out.data(), kFrames, 1.0, 1.0);
    int16_t s[2];
    std::memcpy(s, &out[100 * 4], sizeof s);
    EXPECT_NEAR(s[0], LeftAt(at + 100, 1000), 2.0);
}

TEST(SincResampler, OutsideItsBoundsItWritesSilenceAndConsumesNothing) {
    const SineRing ring(1000);
    SincResampler unprepared;
    std::vector<uint8_t> out(kFrames * 4 * 2, 0xAB);
    EXPECT_EQ(unprepared.Render(ring.View(), 0, out.data(), kFrames, 1.0, 1.0), 0u);
    EXPECT_EQ(out[0], 0);

    SincResampler rs;
    ASSERT_TRUE(rs.Prepare(kFrames, 0.02));
    std::fill(out.begin(), out.end(), 0xAB);
    EXPECT_EQ(rs.Render(ring.View(), 0, out.data(), kFrames, 1.0, 1.03), 0u);
    EXPECT_EQ(out[kFrames * 4 - 1], 0);
    EXPECT_EQ(out[kFrames * 4], 0xAB); // nothing written past the buffer
    EXPECT_EQ(rs.Render(ring.View(), 0, out.data(), kFrames * 2, 1.0, 1.0), 0u);
    EXPECT_EQ(rs.Render(RingView{}, 0, out.data(), kFrames, 1.0, 1.0), 0u);
}

TEST(SincResampler, EveryPhasePassesAConstantUnchanged) {
    for (uint32_t p = 0; p <= kSincPhases; p += 37) {
        double sum = 0;
        for (uint32_t j = 0; j < kSincTaps; ++j) {
            sum += SincTap(p, j);
        }
        EXPECT_NEAR(sum, 1.0, 1e-6) << "phase " << p;
    }
}

} // namespace
} // namespace ob
