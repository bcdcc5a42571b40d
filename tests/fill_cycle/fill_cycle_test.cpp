// The fill cycle without a host: waiting for the run state, pacing and stamping on the stream
// time or the performance counter, silence, and the buffers and formats it must survive.
#include "stream/fill_cycle.h"
#include "tests/fill_cycle/test_host.h"

#include <gtest/gtest.h>

namespace ob {
namespace {

using test::SampleBuffer;
using test::TestHost;

constexpr int64_t kA = 100000;

class FillCycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.line = 3; // no host publishes line 4 in these tests
        host.hasClock = true;
    }
    FillCycle cycle;
    TestHost host;
    SampleBuffer sample{1920};
};

TEST_F(FillCycleTest, StreamTimeClockStampsOnScheduleAndFlagsOnlyWholeBuffersLate) {
    host.streamTime = 5;
    ASSERT_EQ(cycle.OnThreadCreate(host), S_OK);
    EXPECT_EQ(cycle.Clock().Choice(), SampleClock::kStreamTime);

    struct Step {
        int64_t clockAtCall; // stream time when the cycle starts reading it
        int64_t advance;     // stream time gained per reading
        REFERENCE_TIME start;
        bool discontinuity;
        double lateness;
    };
    const Step steps[] = {
        // The graph starts 200 ms ahead: the cycle waits until the stream time reaches 0.
        {-2000000, 100000, 0, false, 0},
        // Half a buffer late: stays on the schedule.
        {150000, 0, kA, false, 50000},
        // ...so this one waits only the other half, from 150000 to 200000.
        {150000, 10000, 2 * kA, false, 0},
        // One whole buffer late: restarts the schedule at now.
        {400000, 0, 4 * kA, true, 100000},
        {500000, 0, 5 * kA, false, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.start);
        host.streamTime = s.clockAtCall;
        host.advance = s.advance;
        ASSERT_EQ(sample.Fill(cycle, host), S_OK);
        EXPECT_EQ(sample.stamp.start, s.start);
        EXPECT_EQ(sample.stamp.stop, s.start + kA);
        EXPECT_EQ(sample.stamp.discontinuity, s.discontinuity);
        EXPECT_DOUBLE_EQ(cycle.LastCycle().lateness, s.lateness);
        // No host: silence of one buffer.
        EXPECT_EQ(sample.stamp.actualLength, 1920);
        EXPECT_TRUE(sample.Zero(1920));
        EXPECT_TRUE(sample.GuardIntact());
        EXPECT_FALSE(cycle.LastCycle().linkedAtEnd);
    }
    EXPECT_EQ(cycle.OnThreadDestroy(), S_OK);
}

TEST_F(FillCycleTest, CpuClockAfterAPauseLongerThanABufferStartsAtTheElapsedTime) {
    host.hasClock = false;
    host.pausedQueries = 30; // about 30 ms paused, three buffers
    ASSERT_EQ(cycle.OnThreadCreate(host), S_OK);
    EXPECT_EQ(cycle.Clock().Choice(), SampleClock::kCpuClock);

    ASSERT_EQ(sample.Fill(cycle, host), S_OK);
    const double now = cycle.LastCycle().now;
    EXPECT_GE(now, 300000.0);
    EXPECT_TRUE(sample.stamp.discontinuity);
    EXPECT_NEAR(static_cast<double>(sample.stamp.start), now, 1.0);
    EXPECT_EQ(sample.stamp.stop, sample.stamp.start + kA);

    // The next ones follow A apart on the counter's clock, without a flag.
    for (int i = 0; i < 5; ++i) {
        const REFERENCE_TIME previousStop = sample.stamp.stop;
        ASSERT_EQ(sample.Fill(cycle, host), S_OK);
        EXPECT_EQ(sample.stamp.start, previousStop);
        EXPECT_FALSE(sample.stamp.discontinuity)
            << "cycle " << i << " ran " << cycle.LastCycle().lateness << " late";
        EXPECT_GE(cycle.LastCycle().now, static_cast<double>(sample.stamp.start));
    }
}

TEST_F(FillCycleTest, WaitsWhilePausedAndEndsOnAStopRequest) {
    host.pausedQueries = 1000000;
    host.stopAfterChecks = 4; // three other requests, or none, do not end the wait
    ASSERT_EQ(cycle.OnThreadCreate(host), S_OK);
    EXPECT_EQ(sample.Fill(cycle, host), S_FALSE);
    EXPECT_EQ(host.stopChecks, 4);
    EXPECT_EQ(host.stateQueries, 4);
    EXPECT_TRUE(sample.GuardIntact());

    // Stopped rather than paused waits the same way.
    host.stateQueries = 0;
    host.stopChecks = 0;
    host.waitState = State_Stopped;
    EXPECT_EQ(sample.Fill(cycle, host), S_FALSE);
}

TEST_F(FillCycleTest, AFailingStateQueryIsReturned) {
    host.stateResult = E_UNEXPECTED;
    ASSERT_EQ(cycle.OnThreadCreate(host), S_OK);
    EXPECT_EQ(sample.Fill(cycle, host), E_UNEXPECTED);

    // Also when it fails after the first poll.
    host.stateResult = S_OK;
    host.pausedQueries = 3;
    host.stateQueries = 0;
    struct FailLater : TestHost {
        HRESULT FilterState(FILTER_STATE* s) override {
            return stateQueries >= 2 ? (++stateQueries, E_ACCESSDENIED) : TestHost::FilterState(s);
        }
    } later;
    later.pausedQueries = 100;
    ASSERT_EQ(cycle.OnThreadCreate(later), S_OK);
    EXPECT_EQ(sample.Fill(cycle, later), E_ACCESSDENIED);
}

TEST_F(FillCycleTest, ANullBufferIsRefusedAtOnce) {
    ASSERT_EQ(cycle.OnThreadCreate(host), S_OK);
    SampleStamp stamp;
    EXPECT_EQ(cycle.FillBuffer(host, nullptr, 1920, stamp), E_POINTER);
    EXPECT_EQ(host.stateQueries, 0);
}

TEST_F(FillCycleTest, AStopRequestEndsTheWaitForTheDueTime) {
    ASSERT_EQ(cycle.OnThreadCreate(host), S_OK);
    host.streamTime = 0;
    ASSERT_EQ(sample.Fill(cycle, host), S_OK);
    // The stream time stands still before the next due time: only the stop request ends it.
    host.advance = 0;
    host.stopAfterChecks = host.stopChecks + 3;
    EXPECT_EQ(sample.Fill(cycle, host), S_FALSE);
}

TEST_F(FillCycleTest, ASampleSmallerThanTheBufferGetsSilenceOfItsOwnSize) {
    ASSERT_EQ(cycle.OnThreadCreate(host), S_OK);
    SampleBuffer small(1000);
    host.streamTime = 0;
    ASSERT_EQ(small.Fill(cycle, host), S_OK);
    EXPECT_EQ(small.stamp.actualLength, 1000);
    EXPECT_TRUE(small.Zero(1000));
    EXPECT_TRUE(small.GuardIntact());
    EXPECT_EQ(small.stamp.stop - small.stamp.start, kA);

    SampleBuffer none(0);
    host.streamTime = kA;
    ASSERT_EQ(none.Fill(cycle, host), S_OK);
    EXPECT_EQ(none.stamp.actualLength, 0);
    EXPECT_TRUE(none.GuardIntact());
}

TEST_F(FillCycleTest, FormatsWithoutRateOrWholeBytesGiveSilenceAtFullSpeed) {
    const FormatEntry broken[] = {
        {0, 2, 16, kA, 1920, 100},
        {48000, 1, 4, kA, 1920, 100},
        {48000, 0, 0, kA, 1920, 100},
    };
    for (const FormatEntry& f : broken) {
        host.format = f;
        host.debugLog = 0;
        ASSERT_EQ(cycle.OnThreadCreate(host), S_OK);
        host.streamTime = 0;
        ASSERT_EQ(sample.Fill(cycle, host), S_OK);
        EXPECT_EQ(cycle.LastCycle().percent, 100);
        EXPECT_TRUE(sample.Zero(1920));
        EXPECT_EQ(sample.stamp.actualLength, 1920);
        EXPECT_EQ(cycle.OnThreadDestroy(), S_OK);
    }
}

} // namespace
} // namespace ob
