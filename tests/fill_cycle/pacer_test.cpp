// The pace loop against simulated timers: one that fires on 1-ms ticks (a raised timer
// resolution) and one on the default 15.625-ms tick that Windows falls back to for a process
// that has not asked for more, or whose windows are minimized. Ten thousand buffers each, with
// the real schedule rule deciding resets.
#include "stream/cycle_math.h"
#include "stream/pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace ob {
namespace {

constexpr double kMs = 10000.0;

// A clock that moves only when the loop reads it or waits, and a timer that fires on the first
// tick at or after the time it was set for.
class SimulatedWaits final : public PaceWaits {
public:
    SimulatedWaits(double tickUnits, double readCostUnits)
        : tick_(tickUnits), readCost_(readCostUnits) {}

    double Now() override {
        time += readCost_;
        polled += readCost_;
        return time;
    }
    double Wait(double units) override {
        const double start = time;
        const double target = time + units;
        time = std::ceil(target / tick_) * tick_;
        ++waits;
        return time - start;
    }
    bool StopRequested() override {
        ++stopChecks;
        return stopAt >= 0 && stopChecks >= stopAt;
    }

    double time = 0;
    double polled = 0; // time spent reading the clock rather than waiting
    int waits = 0;
    int stopChecks = 0;
    int stopAt = -1;

private:
    double tick_;
    double readCost_;
};

struct RunFigures {
    int resets = 0;
    double maxLateness = 0;
    double pollShare = 0; // of the whole run
};

RunFigures RunCycles(SimulatedWaits& waits, double bufferUnits, int cycles, double workUnits) {
    Pacer pacer;
    pacer.Calibrate(waits);
    RunFigures f;
    double due = 0;
    int64_t sampleTime = 0;
    const double start = waits.time;
    const double polledAtStart = waits.polled;
    for (int i = 0; i < cycles; ++i) {
        double now = 0;
        EXPECT_TRUE(pacer.WaitUntil(due, bufferUnits, waits, now));
        const ScheduleStep s = ScheduleCycle(due, now, bufferUnits, sampleTime);
        // The first cycle starts after the calibration: late by that much, by design.
        if (i > 0) {
            f.resets += s.discontinuity ? 1 : 0;
            f.maxLateness = std::max(f.maxLateness, s.lateness);
        }
        due = s.nextDue;
        sampleTime = s.sampleTime + static_cast<int64_t>(bufferUnits);
        waits.time += workUnits; // the copy and the delivery
    }
    f.pollShare = (waits.polled - polledAtStart) / (waits.time - start);
    return f;
}

struct TimerCase {
    const char* name;
    double tickMs;
    double bufferMs;
    double maxPollShare; // what the loop may spend reading the clock
};

void PrintTo(const TimerCase& c, std::ostream* os) {
    *os << c.name;
}

class PacerTimerTest : public ::testing::TestWithParam<TimerCase> {};

TEST_P(PacerTimerTest, TenThousandBuffersKeepTheScheduleWithinTheTimersPrecision) {
    const TimerCase& c = GetParam();
    SimulatedWaits waits(c.tickMs * kMs, 0.005 * kMs);
    const RunFigures f = RunCycles(waits, c.bufferMs * kMs, 10000, 0.02 * kMs);
    EXPECT_EQ(f.resets, 0);
    EXPECT_LE(f.maxLateness, c.tickMs * kMs);
    EXPECT_LE(f.pollShare, c.maxPollShare);
}

INSTANTIATE_TEST_SUITE_P(
    Timers, PacerTimerTest,
    ::testing::Values(
        // A 1-ms timer needs only the short polled window: a few percent of the time.
        TimerCase{"Tick1msBuffer10ms", 1.0, 10.0, 0.05},
        TimerCase{"Tick1msBuffer5ms", 1.0, 5.0, 0.1}, TimerCase{"Tick1msBuffer2ms", 1.0, 2.0, 0.5},
        // A 15.625-ms tick cannot wake a 10-ms schedule on time: the loop sees that from the
        // calibration and reads the clock instead of oversleeping.
        TimerCase{"Tick15msBuffer10ms", 15.625, 10.0, 1.0},
        // With longer buffers it still waits for most of each one.
        TimerCase{"Tick15msBuffer100ms", 15.625, 100.0, 0.2}),
    [](const ::testing::TestParamInfo<TimerCase>& info) { return std::string(info.param.name); });

TEST(PacerTest, AOneMillisecondTimerIsWaitedOnUntilTheFinalWindow) {
    SimulatedWaits waits(1.0 * kMs, 0.005 * kMs);
    Pacer pacer;
    pacer.Calibrate(waits);
    EXPECT_EQ(waits.waits, kCalibrationWaits);
    EXPECT_LE(pacer.Slack(), 1.0 * kMs);
    EXPECT_DOUBLE_EQ(pacer.Guard(10 * kMs), kPollWindowUnits);

    // One wait to the window before the due time (the tick rounds it up), then the clock.
    waits.time = 0.2 * kMs;
    double now = 0;
    ASSERT_TRUE(pacer.WaitUntil(10 * kMs, 10 * kMs, waits, now));
    EXPECT_EQ(pacer.WaitCount(), 1u);
    EXPECT_GE(now, 10 * kMs);
    EXPECT_LE(pacer.PolledUnits(), kPollWindowUnits);
}

TEST(PacerTest, ACoarseTickShowsInTheCalibrationAndWidensTheGuard) {
    SimulatedWaits waits(15.625 * kMs, 0.005 * kMs);
    Pacer pacer;
    pacer.Calibrate(waits);
    EXPECT_GT(pacer.Slack(), 15.0 * kMs);
    // More than a 10-ms buffer: every wait is polled.
    EXPECT_GT(pacer.Guard(10 * kMs), 10 * kMs);
}

TEST(PacerTest, SingleLateWakeUpsLeaveTheGuardAloneButMostlyLateOnesWidenIt) {
    SimulatedWaits fine(0.1 * kMs, 0.005 * kMs);
    Pacer pacer;
    pacer.Calibrate(fine);
    const double normal = pacer.Guard(10 * kMs);

    // Every lateEvery-th wait returns 8 ms late, as on a machine busy with other work.
    struct LateWakeUps final : PaceWaits {
        explicit LateWakeUps(int every) : lateEvery(every) {}
        int lateEvery;
        int waits = 0;
        double time = 0;
        double Now() override { return time += 50; }
        double Wait(double units) override {
            const double took = units + (++waits % lateEvery == 0 ? 8 * kMs : 0.05 * kMs);
            time += took;
            return took;
        }
        bool StopRequested() override { return false; }
    };
    auto run = [&](PaceWaits& waits, double& now) {
        double due = now;
        for (size_t i = 0; i < 4 * kSlackHistory; ++i) {
            due += 10 * kMs;
            ASSERT_TRUE(pacer.WaitUntil(due, 10 * kMs, waits, now));
        }
    };
    double now = 0;
    LateWakeUps seldom(4);
    run(seldom, now);
    EXPECT_DOUBLE_EQ(pacer.Guard(10 * kMs), normal);

    // A timer that is late more often than not is waited on that much less.
    LateWakeUps mostly(1);
    run(mostly, now);
    EXPECT_GT(pacer.Guard(10 * kMs), normal + 5 * kMs);

    // Once it is on time again, half a history later the guard is back.
    LateWakeUps never(1000000);
    run(never, now);
    EXPECT_DOUBLE_EQ(pacer.Guard(10 * kMs), normal);
}

TEST(PacerTest, AStopRequestEndsTheWaitAlsoWhenTheClockStandsStill) {
    struct StillClock final : PaceWaits {
        int stopChecks = 0;
        double Now() override { return 0; }
        double Wait(double units) override { return units; }
        bool StopRequested() override { return ++stopChecks >= 3; }
    };
    Pacer pacer;
    double now = 0;
    // Far from the due time: asked before each wait.
    StillClock far;
    EXPECT_FALSE(pacer.WaitUntil(1000 * kMs, 10 * kMs, far, now));
    EXPECT_EQ(far.stopChecks, 3);
    // Inside the polled window: asked every kPollReadsPerStopCheck readings.
    StillClock near;
    EXPECT_FALSE(pacer.WaitUntil(kPollWindowUnits / 2, 10 * kMs, near, now));
    EXPECT_EQ(near.stopChecks, 3);
}

TEST(PacerTest, ANegativeStreamTimeAtStartIsWaitedOutAndTheFirstSampleStampsZero) {
    // The graph starts its stream 200 ms ahead: the clock reads -2000000 at first.
    SimulatedWaits waits(1.0 * kMs, 0.005 * kMs);
    Pacer pacer;
    pacer.Calibrate(waits);
    waits.time = -2000000;
    double now = 0;
    ASSERT_TRUE(pacer.WaitUntil(0, 10 * kMs, waits, now));
    EXPECT_GE(now, 0);
    EXPECT_LT(now, 1 * kMs);
    const ScheduleStep s = ScheduleCycle(0, now, 10 * kMs, 0);
    EXPECT_FALSE(s.discontinuity);
    EXPECT_EQ(s.sampleTime, 0);
}

TEST(PacerTest, OnTimeReturnsAtOnceWithoutWaiting) {
    SimulatedWaits waits(1.0 * kMs, 0.005 * kMs);
    Pacer pacer;
    waits.time = 500;
    double now = 0;
    ASSERT_TRUE(pacer.WaitUntil(0, 10 * kMs, waits, now));
    EXPECT_EQ(waits.waits, 0);
    EXPECT_EQ(waits.stopChecks, 0);
}

} // namespace
} // namespace ob
