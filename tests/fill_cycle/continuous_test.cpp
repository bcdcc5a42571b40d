// The fill cycle in the continuous drift correction against the ramp publisher in another
// process: the setting that selects it, the start at the target lag rather than at the ring's
// offset 0, a lag that stays near it, and the ramp resampled without gaps.
#include "stream/fill_cycle.h"
#include "tests/fill_cycle/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ob {
namespace {

using test::PublisherProcess;
using test::SampleBuffer;
using test::TestHost;

constexpr LineIndex kLine = 2;
constexpr uint32_t kFrames = 480;

// Whether frame i lies within the filter's reach of the ramp's wrap from 32767 to -32768, where
// the band-limited copy rings.
bool NearWrap(const SampleBuffer& sample, uint32_t i) {
    const uint32_t first = i >= kSincTaps ? i - kSincTaps : 0;
    const uint32_t last = std::min(i + kSincTaps, kFrames - 1);
    for (uint32_t j = first; j <= last; ++j) {
        if (std::abs(static_cast<int16_t>(sample.Left(j))) > 30000) {
            return true;
        }
    }
    return false;
}

TEST(ContinuousFillCycle, OnlyTheValueOneSelectsIt) {
    for (const int32_t setting : {0, 1, 2, -1}) {
        TestHost host;
        host.line = 3; // nobody publishes it
        host.driftCorrection = setting;
        FillCycle cycle;
        ASSERT_EQ(cycle.OnThreadCreate(host), S_OK);
        EXPECT_EQ(cycle.ContinuousMode(), setting == 1) << setting;
        cycle.OnThreadDestroy();
    }
}

TEST(ContinuousFillCycle, StartsAtTheTargetLagAndResamplesTheRampWithoutGaps) {
    TestHost host;
    host.line = kLine;
    host.driftCorrection = 1;
    FillCycle cycle;
    SampleBuffer sample{1920};
    PublisherProcess publisher(kLine, "ObFillCycleTestContinuous");
    ASSERT_TRUE(publisher.WaitPublished());
    Sleep(300); // the ring holds more than the lag to start at
    ASSERT_EQ(cycle.OnThreadCreate(host), S_OK);
    ASSERT_TRUE(cycle.ContinuousMode());

    int linked = 0;
    int glitches = 0;
    bool havePrevious = false;
    double previousLast = 0;
    for (int c = 0; c < 150; ++c) {
        ASSERT_EQ(sample.Fill(cycle, host), S_OK);
        const CycleRecord& rec = cycle.LastCycle();
        if (!rec.linkedAtEnd) {
            ASSERT_EQ(linked, 0) << "let go in cycle " << c;
            continue;
        }
        ++linked;
        EXPECT_TRUE(rec.continuous);
        // The first linked cycle measured from offset 0; every later one from near the target.
        if (linked > 1) {
            EXPECT_LT(rec.delayMs, 40u) << "cycle " << c;
        }
        if (rec.muon || rec.resynced) {
            // A host held up for longer than the lag's margin on a busy machine: silence, and
            // the next buffer starts again at the target lag.
            ++glitches;
            havePrevious = false;
            continue;
        }
        // The ramp rises by the ratio per frame (about one) wherever it does not wrap around
        // the 16-bit range, within the band-limited filter's ringing of that wrap.
        for (uint32_t i = 0; i < kFrames; ++i) {
            ASSERT_EQ(sample.Left(i), sample.Right(i)) << "cycle " << c << " frame " << i;
        }
        // A late buffer's audio moves on by its lateness, joined where it was.
        if (sample.stamp.discontinuity) {
            havePrevious = false;
            continue;
        }
        // The first buffer after a start rises from the silence before it.
        const uint32_t from = havePrevious ? 1 : kSincTaps;
        for (uint32_t i = from; i < kFrames; ++i) {
            const auto rise = static_cast<int16_t>(sample.Left(i) - sample.Left(i - 1));
            if (!NearWrap(sample, i)) {
                ASSERT_NEAR(rise, 1, 1) << "cycle " << c << " frame " << i;
            }
        }
        if (havePrevious && std::abs(previousLast) < 30000 && !NearWrap(sample, 0)) {
            const auto step = static_cast<int16_t>(
                sample.Left(0) - static_cast<uint16_t>(static_cast<int16_t>(previousLast)));
            EXPECT_NEAR(step, 1, 1) << "seam before cycle " << c;
        }
        previousLast = static_cast<int16_t>(sample.Left(kFrames - 1));
        havePrevious = true;
    }
    EXPECT_GT(linked, 140);
    EXPECT_LE(glitches, 10);
    cycle.OnThreadDestroy();
}

} // namespace
} // namespace ob
