/*
 * Checks the samples the host tool makes against exact ramp values and a measured sine, then the
 * plan the monitor tool makes for a read cycle. The generator keeps its frame count between Fill
 * calls, so a ramp runs on from one call to the next. The plan is worked out from plain numbers,
 * so no host or mapping is needed.
 */
#include "tools/obhost/signal_generator.h"
#include "tools/obmonitor/monitor_plan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using ob::tools::SignalGenerator;
using ob::tools::SignalKind;

// 70000 frames go past the 16-bit range: frame 32768 reads -32768 and frame 65536 reads 0 again.
TEST(Ramp, RisesByOnePerFrameOnEveryChannel) {
    SignalGenerator g(SignalKind::Ramp, 48000, 2, 16);
    std::vector<uint8_t> bytes(70000 * 4);
    g.Fill(bytes.data(), 30000);
    g.Fill(bytes.data() + 30000 * 4, 40000); // continues across calls
    for (uint32_t f = 0; f < 70000; ++f) {
        int16_t left;
        int16_t right;
        std::memcpy(&left, &bytes[f * 4], 2);
        std::memcpy(&right, &bytes[f * 4 + 2], 2);
        ASSERT_EQ(left, static_cast<int16_t>(f)) << f;
        ASSERT_EQ(right, left) << f;
    }
    EXPECT_EQ(g.FramesMade(), 70000u);
}

TEST(Ramp, WrapsInTheSampleWidth) {
    // 8-bit samples are unsigned, so 255 stays 255; wider ones are signed and turn negative at
    // half their range.
    EXPECT_EQ(ob::tools::RampSample(255, 8), 255);
    EXPECT_EQ(ob::tools::RampSample(256, 8), 0);
    EXPECT_EQ(ob::tools::RampSample(32767, 16), 32767);
    EXPECT_EQ(ob::tools::RampSample(32768, 16), -32768);
    EXPECT_EQ(ob::tools::RampSample(65536, 16), 0);
    EXPECT_EQ(ob::tools::RampSample(0x800000, 24), -0x800000);
    EXPECT_EQ(ob::tools::RampSample(0x12345678, 32), 0x12345678);

    SignalGenerator g(SignalKind::Ramp, 8000, 1, 24);
    uint8_t bytes[6];
    g.Fill(bytes, 2);
    const uint8_t expected[6] = {0, 0, 0, 1, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, 6), 0);
}

TEST(Sine, Is440HzAtHalfScale) {
    SignalGenerator g(SignalKind::Sine, 48000, 1, 16);
    std::vector<int16_t> s(48000);
    g.Fill(reinterpret_cast<uint8_t*>(s.data()), 48000);
    int16_t peak = 0;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        peak = std::max(peak, s[i]);
        crossings += (s[i - 1] < 0 && s[i] >= 0) ? 1 : 0;
    }
    // Over one second the upward crossings equal the frequency, and the peak is half of 32767.
    EXPECT_EQ(s[0], 0);
    EXPECT_NEAR(peak, 16383, 2);
    EXPECT_NEAR(crossings, 440, 1);
}

TEST(MonitorPlan, DrainsWholeBuffersAndJumpsWhenTooFarBehind) {
    const ob::CycleFields f{1, 10000, 192000, 4, 192000};
    // 8000 bytes behind: four whole buffers of 1920, no jump.
    ob::tools::MonitorPlan p = ob::tools::PlanMonitorCycle(f, 2000, 1920, 96000);
    // 8000 bytes at 192000 a second last 41.67 ms, cut to 41.
    EXPECT_EQ(p.delay, 8000u);
    EXPECT_EQ(p.delayMs, 41u);
    EXPECT_FALSE(p.resync);
    EXPECT_EQ(p.readPosition, 2000u);
    EXPECT_EQ(p.buffers, 4u);
    // Behind the writer around the ring end.
    p = ob::tools::PlanMonitorCycle(f, 190000, 1920, 96000);
    EXPECT_EQ(p.delay, 12000u);
    // Too far behind: one and a half buffers behind the writer, wrapping below 0.
    const ob::CycleFields early{1, 1000, 192000, 4, 192000};
    // The delay is 1000 + 192000 - 2000 = 191000, above the limit of 19200. Reading restarts at
    // 190120, 2880 bytes behind, which holds one whole buffer.
    p = ob::tools::PlanMonitorCycle(early, 2000, 1920, 19200);
    EXPECT_TRUE(p.resync);
    EXPECT_EQ(p.readPosition, 192000u + 1000 - 2880);
    EXPECT_EQ(p.buffers, 1u);
    // Caught up: nothing to copy.
    p = ob::tools::PlanMonitorCycle(f, 10000, 1920, 96000);
    EXPECT_EQ(p.delay, 0u);
    EXPECT_EQ(p.buffers, 0u);
}

} // namespace
