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
#include <string>
#include <vector>

namespace ob {
namespace {

constexpr double kMs = 10000.0;

// A clock that moves only when the loop reads it or waits, and a timer that fires on the first
// tick at or after the time it was set for; a wait that starts in [lateFrom, lateUntil) wakes up
// lateBy later still, as in a process that a stalling machine or a debugger holds up. With
// holdReads the process is held up while it reads the clock as well: after each 2 ms it runs,
// for lateBy.
class SimulatedWaits final : public PaceWaits {
public:
    SimulatedWaits(double tickUnits, double readCostUnits)
        : tick_(tickUnits), readCost_(readCostUnits) {}

    double Now() override {
        time += readCost_;
        polled += readCost_;
        if (holdReads && time >= lateFrom && time < lateUntil && time - resumedAt >= 2 * 10000.0) {
            time += lateBy;
            resumedAt = time;
        }
        return time;
    }
    double Wait(double units) override {
        const double start = time;
        const double target = time + units;
        time = std::ceil(target / tick_) * tick_;
        if (start >= lateFrom && start < lateUntil) {
            time += lateBy;
            resumedAt = time;
        }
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
    double lateFrom = 0;
    double lateUntil = 0;
    double lateBy = 0;
    bool holdReads = false;
    double resumedAt = 0;

private:
    double tick_;
    double readCost_;
};

struct RunFigures {
    int resets = 0;
    double maxLateness = 0;
    double pollShare = 0; // of the whole run
};

// A stream's cycles on the pace loop, with the real schedule rule deciding resets.
class PacedStream {
public:
    PacedStream(SimulatedWaits& waits, double bufferUnits, double workUnits)
        : waits_(waits), buffer_(bufferUnits), work_(workUnits) {
        pacer_.Calibrate(waits);
    }

    struct Cycle {
        double start;  // clock when the cycle began to wait
        double polled; // of the loop's time to its due time, spent reading the clock
        ScheduleStep step;
    };
    Cycle Run() {
        const double start = waits_.time;
        const double polledBefore = pacer_.PolledUnits();
        double now = 0;
        EXPECT_TRUE(pacer_.WaitUntil(due_, buffer_, waits_, now));
        const ScheduleStep s = ScheduleCycle(due_, now, buffer_, sampleTime_);
        due_ = s.nextDue;
        sampleTime_ = s.sampleTime + static_cast<int64_t>(buffer_);
        waits_.time += work_; // the copy and the delivery
        return Cycle{start, pacer_.PolledUnits() - polledBefore, s};
    }
    // The most any cycle that starts at or after `from` polls, over the cycles up to `until`.
    double MaxPolled(double from, double until) {
        double most = 0;
        while (waits_.time < until) {
            const Cycle c = Run();
            if (c.start >= from) {
                most = std::max(most, c.polled);
            }
        }
        return most;
    }

private:
    SimulatedWaits& waits_;
    Pacer pacer_;
    double buffer_;
    double work_;
    double due_ = 0;
    int64_t sampleTime_ = 0;
};

RunFigures RunCycles(SimulatedWaits& waits, double bufferUnits, int cycles, double workUnits) {
    PacedStream stream(waits, bufferUnits, workUnits);
    RunFigures f;
    const double start = waits.time;
    const double polledAtStart = waits.polled;
    for (int i = 0; i < cycles; ++i) {
        const PacedStream::Cycle c = stream.Run();
        // The first cycle starts after the calibration: late by that much, by design.
        if (i > 0) {
            f.resets += c.step.discontinuity ? 1 : 0;
            f.maxLateness = std::max(f.maxLateness, c.step.lateness);
        }
    }
    f.pollShare = (waits.polled - polledAtStart) / (waits.time - start);
    return f;
}

struct TimerCase {
    const char* name;
    double tickMs;
    double bufferMs;
    double maxPollShare; // what the loop may spend reading the clock
    int maxResets = 0;
};

void PrintTo(const TimerCase& c, std::ostream* os) {
    *os << c.name;
}

class PacerTimerTest : public ::testing::TestWithParam<TimerCase> {};

TEST_P(PacerTimerTest, TenThousandBuffersKeepTheScheduleWithinTheTimersPrecision) {
    const TimerCase& c = GetParam();
    SimulatedWaits waits(c.tickMs * kMs, 0.005 * kMs);
    const RunFigures f = RunCycles(waits, c.bufferMs * kMs, 10000, 0.02 * kMs);
    EXPECT_LE(f.resets, c.maxResets);
    if (c.maxResets == 0) {
        EXPECT_LE(f.maxLateness, c.tickMs * kMs);
    }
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
        TimerCase{"Tick15msBuffer100ms", 15.625, 100.0, 0.2},
        // Buffers shorter than the tick: each try of the timer oversleeps by up to a tick,
        // which resets the schedule; the tries thin out to one in 16 s: about a dozen resets
        // in the first 20 to 50 s.
        TimerCase{"Tick15msBuffer5ms", 15.625, 5.0, 1.0, 16},
        TimerCase{"Tick15msBuffer2ms", 15.625, 2.0, 1.0, 16}),
    [](const ::testing::TestParamInfo<TimerCase>& info) { return std::string(info.param.name); });

// A punctual timer, for the cases that hold it up for a while.
constexpr double kFineTickMs = 0.1;
constexpr double kReadCostMs = 0.005;
constexpr double kWorkMs = 0.02;
// A second, or three buffers where that is longer, of a stream left alone.
double SettleUnits(double bufferMs) {
    return std::max(1000.0, 3 * bufferMs) * kMs;
}

struct StallCase {
    double lateMs;  // how late each wake-up of the burst comes
    double burstMs; // how long the burst lasts
    double bufferMs;
};

std::string StallCaseName(const ::testing::TestParamInfo<StallCase>& info) {
    const StallCase& c = info.param;
    return "Late" + std::to_string(static_cast<int>(c.lateMs)) + "msFor" +
           std::to_string(static_cast<int>(c.burstMs)) + "msBuffer" +
           std::to_string(static_cast<int>(c.bufferMs)) + "ms";
}

std::vector<StallCase> StallCases() {
    std::vector<StallCase> cases;
    for (double late : {5.0, 15.0, 50.0}) {
        for (double burst : {100.0, 500.0, 2000.0}) {
            for (double buffer : {1.0, 2.0, 5.0, 10.0, 100.0, 1000.0}) {
                cases.push_back(StallCase{late, burst, buffer});
            }
        }
    }
    return cases;
}

class PacerStallTest : public ::testing::TestWithParam<StallCase> {};

// Once the timer is punctual again, the loop waits on it within a second, however long and bad
// the stall was: every cycle from then on polls no longer than before the stall.
TEST_P(PacerStallTest, OnceTheTimerIsPunctualAgainTheLoopWaitsOnItWithinASecond) {
    const StallCase& c = GetParam();
    SimulatedWaits waits(kFineTickMs * kMs, kReadCostMs * kMs);
    PacedStream stream(waits, c.bufferMs * kMs, kWorkMs * kMs);
    const double settle = SettleUnits(c.bufferMs);
    // Before: the first cycle comes late after the calibration and is not counted.
    stream.Run();
    const double idle = stream.MaxPolled(waits.time, waits.time + settle);

    waits.lateFrom = waits.time;
    waits.lateUntil = waits.time + c.burstMs * kMs;
    waits.lateBy = c.lateMs * kMs;
    stream.MaxPolled(0, waits.lateUntil);

    const double recovered = waits.lateUntil + 1000 * kMs;
    const double after = stream.MaxPolled(recovered, recovered + settle);
    // One tick of the timer's rounding apart.
    EXPECT_LE(after, idle + kFineTickMs * kMs)
        << "idle " << idle / kMs << " ms, after " << after / kMs << " ms of polling per cycle";
}

INSTANTIATE_TEST_SUITE_P(Bursts, PacerStallTest, ::testing::ValuesIn(StallCases()), StallCaseName);

// A process held up for longer than the tries take to thin out, its clock readings included (a
// debugger, a swapping machine): the tries keep their pace, and the loop waits on the timer
// within a second of the end.
TEST(PacerTest, ALongHoldUpOfTheWholeProcessIsUnlearntWithinASecond) {
    for (double bufferMs : {2.0, 10.0}) {
        SCOPED_TRACE(bufferMs);
        SimulatedWaits waits(kFineTickMs * kMs, kReadCostMs * kMs);
        PacedStream stream(waits, bufferMs * kMs, kWorkMs * kMs);
        stream.Run();
        const double idle = stream.MaxPolled(waits.time, waits.time + SettleUnits(bufferMs));
        waits.lateFrom = waits.time;
        waits.lateUntil = waits.time + 10000 * kMs;
        waits.lateBy = 30 * kMs;
        waits.holdReads = true;
        stream.MaxPolled(0, waits.lateUntil);
        const double recovered = waits.lateUntil + 1000 * kMs;
        EXPECT_LE(stream.MaxPolled(recovered, recovered + SettleUnits(bufferMs)),
                  idle + kFineTickMs * kMs);
    }
}

class PacerBusyCalibrationTest : public ::testing::TestWithParam<double> {};

// Every wait of the calibration comes 30 ms late, as when the thread starts on a busy moment:
// within a second the loop polls no more than one calibrated on a quiet one.
TEST_P(PacerBusyCalibrationTest, ASlackLearntAtABusyStartIsUnlearntWithinASecond) {
    const double bufferMs = GetParam();
    auto maxPolled = [bufferMs](double lateBy) {
        SimulatedWaits waits(kFineTickMs * kMs, kReadCostMs * kMs);
        waits.lateUntil = kCalibrationWaits * (kCalibrationWaitUnits + lateBy + kFineTickMs * kMs);
        waits.lateBy = lateBy;
        PacedStream stream(waits, bufferMs * kMs, kWorkMs * kMs);
        const double from = waits.time + 1000 * kMs;
        return stream.MaxPolled(from, from + SettleUnits(bufferMs));
    };
    const double quiet = maxPolled(0);
    const double busy = maxPolled(30 * kMs);
    EXPECT_LE(busy, quiet + kFineTickMs * kMs)
        << "quiet " << quiet / kMs << " ms, busy " << busy / kMs << " ms of polling per cycle";
}

INSTANTIATE_TEST_SUITE_P(Buffers, PacerBusyCalibrationTest,
                         ::testing::Values(1.0, 2.0, 5.0, 10.0, 100.0, 1000.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return "Buffer" + std::to_string(static_cast<int>(info.param)) + "ms";
                         });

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
