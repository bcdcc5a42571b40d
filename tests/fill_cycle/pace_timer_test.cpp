// The streaming thread's timer under Wine: which way of waiting a thread start chooses, that
// the timer and the raised timer resolution live exactly as long as the thread, and the
// lateness of real cycles paced on it.
#include "stream/fill_cycle.h"
#include "stream/pace_timer.h"
#include "tests/fill_cycle/test_host.h"
#include "tests/support/handle_count.h"

#include <gtest/gtest.h>

#include <mmsystem.h>

#include <algorithm>
#include <vector>

namespace ob {
namespace {

using test::SampleBuffer;
using test::TestHost;

// The system's calls, refusing what a case says and counting the resolution requests.
struct ScriptedCalls {
    static inline bool refuseHighResolution = false;
    static inline bool refuseEveryTimer = false;
    static inline int begins = 0;
    static inline int ends = 0;

    static void Reset(bool refuseFlag, bool refuseAll) {
        refuseHighResolution = refuseFlag;
        refuseEveryTimer = refuseAll;
        begins = 0;
        ends = 0;
    }
    static HANDLE WINAPI Create(LPSECURITY_ATTRIBUTES sa, LPCWSTR name, DWORD flags, DWORD access) {
        if (refuseEveryTimer ||
            (refuseHighResolution && (flags & kCreateWaitableTimerHighResolution) != 0)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return CreateWaitableTimerExW(sa, name, flags, access);
    }
    static UINT WINAPI Begin(UINT period) {
        ++begins;
        return timeBeginPeriod(period);
    }
    static UINT WINAPI End(UINT period) {
        ++ends;
        return timeEndPeriod(period);
    }
    static TimerCalls Calls() { return TimerCalls{&Create, &Begin, &End}; }
};

struct ModeCase {
    const char* name;
    bool refuseFlag;
    bool refuseAll;
    WaitMode mode;
    int begins; // timeBeginPeriod(1) calls while the thread lives
};

class PaceTimerModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PaceTimerModeTest, TheThreadStartChoosesItsWayOfWaitingAndTheEndUndoesIt) {
    const ModeCase& c = GetParam();
    ScriptedCalls::Reset(c.refuseFlag, c.refuseAll);
    TestHost host; // no clock: the cycle runs on the performance counter
    host.line = 3;
    SampleBuffer sample(1920);
    const DWORD handlesBefore = test::SettledHandleCount();
    {
        FillCycle cycle;
        cycle.SetTimerCalls(ScriptedCalls::Calls());
        ASSERT_EQ(cycle.OnThreadCreate(host), S_OK);
        EXPECT_EQ(cycle.PaceWaitMode(), c.mode);
        EXPECT_EQ(ScriptedCalls::begins, c.begins);
        EXPECT_EQ(ScriptedCalls::ends, 0);
        EXPECT_EQ(test::OpenHandleCount(),
                  handlesBefore + (c.mode == WaitMode::RaisedResolutionSleep ? 0 : 1));

        // Each way keeps the schedule of a few buffers.
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(sample.Fill(cycle, host), S_OK);
            if (i > 0) {
                EXPECT_FALSE(sample.stamp.discontinuity) << "cycle " << i;
            }
        }
        EXPECT_EQ(cycle.OnThreadDestroy(), S_OK);
        EXPECT_EQ(cycle.PaceWaitMode(), WaitMode::Closed);
        EXPECT_EQ(ScriptedCalls::ends, c.begins);
        EXPECT_EQ(test::OpenHandleCount(), handlesBefore);

        // A thread that ends without its end step (the object goes first) gives both back too.
        ScriptedCalls::Reset(c.refuseFlag, c.refuseAll);
        ASSERT_EQ(cycle.OnThreadCreate(host), S_OK);
    }
    EXPECT_EQ(ScriptedCalls::ends, c.begins);
    EXPECT_EQ(test::OpenHandleCount(), handlesBefore);
}

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PaceTimerModeTest,
    ::testing::Values(ModeCase{"HighResolution", false, false, WaitMode::HighResolutionTimer, 0},
                      // Before Windows 10 version 1803 the flag is refused.
                      ModeCase{"FlagRefused", true, false, WaitMode::RaisedResolutionTimer, 1},
                      ModeCase{"NoTimerAtAll", true, true, WaitMode::RaisedResolutionSleep, 1}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(PaceTimerTest, RealCyclesRunCloseToTheirDueTimes) {
    TestHost host;
    host.line = 3;
    SampleBuffer sample(1920);
    FillCycle cycle;
    ASSERT_EQ(cycle.OnThreadCreate(host), S_OK);
    ASSERT_EQ(cycle.PaceWaitMode(), WaitMode::HighResolutionTimer);
    std::vector<double> lateness;
    int resets = 0;
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(sample.Fill(cycle, host), S_OK);
        if (i > 0) {
            lateness.push_back(cycle.LastCycle().lateness / 10000.0);
            resets += sample.stamp.discontinuity ? 1 : 0;
        }
    }
    cycle.OnThreadDestroy();
    std::sort(lateness.begin(), lateness.end());
    // Generous: the machine may be busy with other builds and tests, which delays single
    // wake-ups by a buffer or more; most cycles must still be on time.
    EXPECT_LT(lateness[lateness.size() / 2], 3.0) << "median lateness, ms";
    EXPECT_LT(resets, 20);
}

} // namespace
} // namespace ob
