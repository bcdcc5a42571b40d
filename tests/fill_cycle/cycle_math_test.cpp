/*
 * Pins down the arithmetic of one buffer's fill with plain numbers, without a ring, clock or
 * thread. The byte lag between write and read offset becomes milliseconds, these choose a speed
 * percentage, and the percentage sets how many source bytes fill one buffer. DecideLinkedCycle
 * joins these steps and adds two special outcomes: muon for too little data and a jump of the read
 * position for too much. ScheduleCycle separately turns due time and clock reading into a stamp
 * and the next due time. Expected values are mostly literals, so a changed rounding or threshold
 * shows up here.
 */
#include "stream/cycle_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace ob {
namespace {

// Times are in units of 100 ns, so 100000 is 10 ms. It is a double because due times and clock
// readings may carry fractions.
constexpr double kA = 100000.0; // 10 ms buffers

FormatEntry StereoFormat(uint32_t rate, uint32_t dstSize) {
    return FormatEntry{rate, 2, 16, 100000, dstSize, 100};
}

// The seven offered formats with 10-ms buffers (48000 Hz stands twice in the table).
struct BandRow {
    // The above values are the highest delays in ms that still stay in the band beneath, and
    // below99 is the lowest delay that still runs at 100. The src values and resyncDistance are
    // bytes, in whole frames of 4.
    uint32_t rate;
    uint32_t dstSize;
    uint32_t bufferMs;
    uint32_t above102;
    uint32_t above101;
    uint32_t below99;
    uint32_t src99;
    uint32_t src101;
    uint32_t src102;
    uint32_t resyncDistance;
};

// The duration comes from the byte size and is truncated: 440 bytes at 44100 bytes per second last
// 9.98 ms and count as 9, which moves the thresholds of the 11025 and 22050 rows as well.
constexpr BandRow kBandRows[] = {
    {48000, 1920, 10, 50, 31, 20, 1904, 1936, 1956, 2880},
    {11025, 440, 9, 45, 27, 18, 436, 444, 448, 660},
    {22050, 880, 9, 45, 27, 18, 872, 888, 896, 1320},
    {44100, 1764, 10, 50, 31, 20, 1748, 1780, 1796, 2644},
    {48000, 1920, 10, 50, 31, 20, 1904, 1936, 1956, 2880},
    {96000, 3840, 10, 50, 31, 20, 3804, 3876, 3916, 5760},
    {192000, 7680, 10, 50, 31, 20, 7604, 7756, 7832, 11520},
};

TEST(CycleMathTest, SpeedBandsSourceLengthsAndResyncDistancesOfTheOfferedFormats) {
    for (const BandRow& row : kBandRows) {
        SCOPED_TRACE(row.rate);
        const std::optional<uint32_t> bms = BufferMs(StereoFormat(row.rate, row.dstSize));
        ASSERT_TRUE(bms.has_value());
        EXPECT_EQ(*bms, row.bufferMs);

        // Each threshold is exclusive: at it the lower band holds, one past it the higher.
        EXPECT_EQ(SpeedPercent(row.above102 + 1, bms), 102);
        EXPECT_EQ(SpeedPercent(row.above102, bms), 101);
        EXPECT_EQ(SpeedPercent(row.above101 + 1, bms), 101);
        EXPECT_EQ(SpeedPercent(row.above101, bms), 100);
        EXPECT_EQ(SpeedPercent(row.below99, bms), 100);
        EXPECT_EQ(SpeedPercent(row.below99 - 1, bms), 99);
        EXPECT_EQ(SpeedPercent(0, bms), 99);

        // The change is truncated to whole frames. With 480 frames, 99 percent gives -4.8, so 4
        // frames or 16 bytes fewer (1904), and 102 percent gives 9.6, so 9 frames or 36 bytes more
        // (1956).
        EXPECT_EQ(SourceLength(row.dstSize, 4, 99), row.src99);
        EXPECT_EQ(SourceLength(row.dstSize, 4, 100), row.dstSize);
        EXPECT_EQ(SourceLength(row.dstSize, 4, 101), row.src101);
        EXPECT_EQ(SourceLength(row.dstSize, 4, 102), row.src102);

        // One and a half buffers, cut to a whole frame: 1764 bytes are 441 frames, 661.5 becomes
        // 661, and the distance is 2644 rather than 2646, which would split a frame.
        EXPECT_EQ(ResyncDistance(row.dstSize, 4), row.resyncDistance);
    }
}

TEST(CycleMathTest, BuffersShorterThanFiftyFramesAreNeverStretched) {
    // At 49 frames even 102 percent adds only 0.98 of a frame, which truncates to none; 50 frames
    // are the first to gain one.
    for (uint32_t frames : {1u, 10u, 49u}) {
        for (int32_t percent : {99, 100, 101, 102}) {
            EXPECT_EQ(SourceLength(frames * 4, 4, percent), frames * 4) << frames << " " << percent;
        }
    }
    EXPECT_EQ(SourceLength(50 * 4, 4, 102), 51u * 4);
    EXPECT_EQ(SourceLength(50 * 4, 4, 99), 50u * 4); // -0.5 frames truncates toward zero
}

TEST(CycleMathTest, SourceLengthOfOtherFrameSizesAndNoFrameSize) {
    EXPECT_EQ(SourceLength(960, 2, 102), 960u + 2 * 9); // 16-bit mono, 480 frames
    EXPECT_EQ(SourceLength(5760, 12, 99), 5760u - 12 * 4);
    // Without a frame size there is nothing to divide by, so the length comes back unchanged.
    EXPECT_EQ(SourceLength(1920, 0, 102), 1920u);
    EXPECT_EQ(SourceLength(3, 4, 102), 3u); // less than one frame
}

TEST(CycleMathTest, DelayCountsForwardAroundTheRing) {
    EXPECT_EQ(RingDelay(5000, 1000, 192000), 4000u);
    // Equal offsets mean no lag, so a writer exactly one whole ring ahead looks the same as one
    // with nothing new.
    EXPECT_EQ(RingDelay(1000, 1000, 192000), 0u);
    EXPECT_EQ(RingDelay(1000, 191000, 192000), 2000u);
    EXPECT_EQ(RingDelay(0, 191996, 192000), 4u);
    // A writer one frame behind the reader counts as almost a full ring ahead, since the lag is
    // never negative.
    EXPECT_EQ(RingDelay(191996, 0, 192000), 191996u);
    EXPECT_EQ(RingDelay(10, 0, 0), 0u);

    EXPECT_EQ(DelayMs(1920, 192000), 10u);
    EXPECT_EQ(DelayMs(1919, 192000), 9u);
    EXPECT_EQ(DelayMs(1920, 0), 0u);
    // A lag of 22 s and more at 48 kHz stereo: 32-bit arithmetic would wrap to a short one.
    EXPECT_EQ(DelayMs(0x7FFFFFF0u, 192000), 11184810u);
}

TEST(CycleMathTest, FormatsWithoutRateOrWholeBytesHaveNoBufferDuration) {
    EXPECT_FALSE(BufferMs(FormatEntry{0, 2, 16, 100000, 1920, 100}).has_value());
    // One channel of 4 bits makes less than a whole byte per frame, so no byte rate can be formed.
    EXPECT_FALSE(BufferMs(FormatEntry{48000, 1, 4, 100000, 1920, 100}).has_value());
    EXPECT_FALSE(BufferMs(FormatEntry{48000, 0, 16, 100000, 1920, 100}).has_value());
    EXPECT_EQ(BufferMs(FormatEntry{48000, 1, 8, 100000, 480, 100}), 10u);
    // The speed then stays at 100 whatever the delay.
    for (uint32_t delayMs : {0u, 15u, 40u, 1000u}) {
        EXPECT_EQ(SpeedPercent(delayMs, std::nullopt), 100);
    }
    // A 20-s buffer at 192 kHz: bufferBytes * 1000 leaves 32 bits.
    EXPECT_EQ(BufferMs(FormatEntry{192000, 2, 16, 200000000, 15360000, 100}), 20000u);
}

// At 48 kHz with 10-ms buffers and the delay setting 100 ms.
LinkedCycleInput At48k(uint32_t w, uint32_t r, uint32_t ringSize = 192000) {
    // One millisecond is 192 bytes here and the default ring holds one second. The last argument
    // must match the 1920-byte buffer, as the speed bands depend on it.
    return LinkedCycleInput{w, r, ringSize, 4, 192000, 1920, 100, 10u};
}

TEST(CycleMathTest, LinkedCycleDecisionsAt48k) {
    struct Case {
        uint32_t delay;
        bool muon;
        int32_t percent;
        uint32_t srcSize;
    };
    // Less than one full buffer of lag gives muon with nothing to copy, and percent stays 100
    // although 9 ms would otherwise select 99. Exactly 1920 bytes are enough, as 99 percent needs
    // only 1904.
    const Case cases[] = {
        {1919, true, 100, 0},          {1920, false, 99, 1904}, // 10 ms
        {19 * 192, false, 99, 1904},                            // 19 ms
        {20 * 192, false, 100, 1920},                           // 20 ms
        {31 * 192, false, 100, 1920},                           // 31 ms
        {32 * 192, false, 101, 1936},                           // 32 ms
        {50 * 192, false, 101, 1936},                           // 50 ms
        {51 * 192, false, 102, 1956},                           // 51 ms
        {100 * 192, false, 102, 1956},                          // 100 ms: not over the setting
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        const uint32_t r = 1000;
        const LinkedCycleDecision d = DecideLinkedCycle(At48k(r + c.delay, r));
        EXPECT_EQ(d.delay, c.delay);
        EXPECT_EQ(d.muon, c.muon);
        EXPECT_EQ(d.percent, c.percent);
        EXPECT_EQ(d.srcSize, c.srcSize);
        EXPECT_FALSE(d.resynced);
        EXPECT_EQ(d.copyFrom, r);
    }
}

TEST(CycleMathTest, LagOverTheSettingJumpsOneAndAHalfBuffersBehindTheWriter) {
    struct Case {
        uint32_t w;
        uint32_t expected;
    };
    const Case cases[] = {
        {100000, 100000 - 2880},
        {2880, 0},
        {2000, 192000 - 880}, // wraps around the ring
        {0, 192000 - 2880},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        // Adding the ring size first keeps the unsigned subtraction from going below zero: for w =
        // 0 the result is 172608.
        const uint32_t r = (c.w + 192000 - 101 * 192) % 192000; // 101 ms behind
        const LinkedCycleDecision d = DecideLinkedCycle(At48k(c.w, r));
        EXPECT_EQ(d.delayMs, 101u);
        EXPECT_TRUE(d.resynced);
        EXPECT_FALSE(d.muon);
        EXPECT_EQ(d.copyFrom, c.expected);
        // A jump fixes the speed at 100 for this cycle, although the old lag of 101 ms belongs to
        // the 102 band and the new one of 15 ms to the 99 band.
        EXPECT_EQ(d.percent, 100);
        EXPECT_EQ(d.srcSize, 1920u);
        EXPECT_EQ(RingDelay(c.w, d.copyFrom, 192000), 2880u);
    }
}

TEST(CycleMathTest, ResyncStaysInsideRingsShorterThanTheDistance) {
    // 2880 bytes behind in rings of 2000 and 2880 bytes: the position is still a ring offset.
    EXPECT_EQ(ResyncPosition(100, 2000, 1920, 4), (100u + 2000 - 880) % 2000);
    // The distance equals the ring, so going back by it ends at the write offset itself.
    EXPECT_EQ(ResyncPosition(100, 2880, 1920, 4), 100u);
    EXPECT_LT(ResyncPosition(0xFFFFFFF0u, 7, 0xFFFFFFF0u, 4), 7u);
    EXPECT_EQ(ResyncPosition(5, 0, 1920, 4), 0u);
    // Near the 32-bit limit the sum w + ring would wrap in 32-bit arithmetic.
    EXPECT_EQ(ResyncPosition(0x7FFFFF00u, 0x7FFFFFFCu, 1920, 4), 0x7FFFFF00u - 2880);
}

TEST(CycleMathTest, ReadPositionAdvancesAroundTheRing) {
    EXPECT_EQ(AdvanceReadPosition(1000, 1920, 192000), 2920u);
    EXPECT_EQ(AdvanceReadPosition(191000, 1956, 192000), 956u);
    // Ending exactly at the ring's size must give 0, because 192000 is not a valid offset.
    EXPECT_EQ(AdvanceReadPosition(190080, 1920, 192000), 0u);
    // The sum 0x80000100 exceeds the signed 32-bit range before the ring size is taken off.
    EXPECT_EQ(AdvanceReadPosition(0x7FFFFF00u, 0x200u, 0x7FFFFFFFu), 0x101u);
}

TEST(CycleMathTest, OnTimeCyclesKeepTheSchedule) {
    double due = 0;
    int64_t sampleTime = 0;
    for (int i = 0; i < 5; ++i) {
        const ScheduleStep s = ScheduleCycle(due, due + 3, kA, sampleTime);
        EXPECT_FALSE(s.discontinuity);
        EXPECT_EQ(s.sampleTime, static_cast<int64_t>(i) * 100000);
        // The next due time is built from the due time and not from the clock, so the 3 units of
        // lateness do not add up over cycles.
        EXPECT_DOUBLE_EQ(s.nextDue, due + kA);
        EXPECT_DOUBLE_EQ(s.lateness, 3);
        due = s.nextDue;
        sampleTime = s.sampleTime + 100000;
    }
}

TEST(CycleMathTest, HalfABufferLateKeepsTheScheduleSoTheNextCycleWaitsHalfABuffer) {
    const ScheduleStep s = ScheduleCycle(200000, 250000, kA, 200000);
    EXPECT_FALSE(s.discontinuity);
    EXPECT_EQ(s.sampleTime, 200000);
    // Counting from the clock would give 350000 and shift the schedule for good.
    EXPECT_DOUBLE_EQ(s.nextDue, 300000);
    EXPECT_DOUBLE_EQ(s.lateness, 50000);
}

TEST(CycleMathTest, OneBufferLateRestartsTheScheduleWithADiscontinuity) {
    // Exactly one buffer late counts as late.
    ScheduleStep s = ScheduleCycle(200000, 300000, kA, 200000);
    EXPECT_TRUE(s.discontinuity);
    EXPECT_EQ(s.sampleTime, 300000);
    // After a restart the next due time counts from the clock reading, 300000 + 100000, while the
    // stamp moves on by the lateness, 200000 + 100000.
    EXPECT_DOUBLE_EQ(s.nextDue, 400000);

    // 2.5 buffers late, with a fractional clock reading: the lateness is truncated.
    s = ScheduleCycle(200000, 450000.75, kA, 200000);
    EXPECT_TRUE(s.discontinuity);
    EXPECT_EQ(s.sampleTime, 450000);
    // Only the stamp loses the fraction; the due time keeps it, so the truncation does not feed
    // into later pacing.
    EXPECT_DOUBLE_EQ(s.nextDue, 550000.75);
    EXPECT_DOUBLE_EQ(s.lateness, 250000.75);
}

TEST(CycleMathTest, CpuClockPausedLongerThanOneBufferStartsAtTheElapsedTime) {
    // Paused for 1.23456 s after the thread started: the first cycle starts there.
    const ScheduleStep s = ScheduleCycle(0, 12345600.4, kA, 0);
    EXPECT_TRUE(s.discontinuity);
    EXPECT_EQ(s.sampleTime, 12345600);
    EXPECT_DOUBLE_EQ(s.nextDue, 12445600.4);
}

TEST(CycleMathTest, DoubleToInt64SaturatesInsteadOfOverflowing) {
    EXPECT_EQ(TruncateToInt64(-2.9), -2);
    EXPECT_EQ(TruncateToInt64(2.9), 2);
    // Converting NaN or an out-of-range double to an integer with a plain cast is undefined in
    // C++, so these inputs need defined results: 0 for NaN, the nearest limit for the others.
    EXPECT_EQ(TruncateToInt64(std::nan("")), 0);
    EXPECT_EQ(TruncateToInt64(1e300), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(TruncateToInt64(-1e300), std::numeric_limits<int64_t>::min());
}

TEST(CycleMathTest, CounterReadingsInHundredNanosecondUnits) {
    EXPECT_DOUBLE_EQ(CounterToUnits(10000000, 10000000), 10000000.0);
    // As many ticks as the frequency are one second, hence 10000000 units at either rate.
    EXPECT_DOUBLE_EQ(CounterToUnits(3579545, 3579545), 10000000.0);
    // A frequency of 0 yields 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(CounterToUnits(123, 0), 0.0);
}

} // namespace
} // namespace ob
