// The continuous drift correction's control loop against simulated hosts: steady drift across
// the whole range, drift that changes, jittery blocks, pauses, and a reader that runs late.
#include "stream/drift_control.h"
#include "tests/stream/simulated_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ob {
namespace {

using test::Count;
using test::PitchCents;
using test::SimulatedCycle;
using test::SimulatedHost;
using test::SimulatedReader;
using test::SimulateLine;

constexpr double kSeconds = 30;
constexpr double kSettledS = 2.2; // the link at 0.2 s, and two seconds of acquisition

bool Glitch(const SimulatedCycle& c) {
    return c.muon || c.resynced;
}
bool InTune(const SimulatedCycle& c) {
    return std::abs(PitchCents(c)) <= 0.5;
}

double Quantile(const std::vector<SimulatedCycle>& cycles, double fromS, double q) {
    std::vector<double> lags;
    for (const SimulatedCycle& c : cycles) {
        if (c.t >= fromS && !c.muon) {
            lags.push_back(c.lagMs);
        }
    }
    std::sort(lags.begin(), lags.end());
    return lags.empty() ? 0 : lags[static_cast<size_t>(q * (lags.size() - 1))];
}

TEST(DriftControl, SteadyDriftFromMinusTwoToPlusTwoPercentIsFollowedWithoutAGlitch) {
    for (const double drift : {-0.02, -0.005, -0.0005, 0.0, 0.0001, 0.005, 0.01, 0.02}) {
        SCOPED_TRACE(testing::Message() << "drift " << drift);
        SimulatedHost host;
        host.drift = [drift](double) { return drift; };
        const auto cycles = SimulateLine(host, SimulatedReader{}, kSeconds);
        // No silence and no jump at all, the link's first seconds included.
        EXPECT_EQ(Count(cycles, 0, kSeconds, Glitch).hits, 0u);
        EXPECT_GE(Count(cycles, kSettledS, kSeconds, InTune).Fraction(), 0.98);
        // The lag stays near one buffer, the host's blocks and the margin; at the ratio's bounds
        // the loop cannot move it back to the target.
        const double bound = std::abs(drift) >= kMaxRatioDeviation ? 12 : 0;
        EXPECT_LT(Quantile(cycles, kSettledS, 0.5), 15.0 + bound);
        EXPECT_LT(Quantile(cycles, kSettledS, 0.99), 18.0 + bound);
        EXPECT_GT(Quantile(cycles, kSettledS, 0.0), 9.5);
    }
}

TEST(DriftControl, DriftThatChangesIsFollowed) {
    struct Case {
        const char* what;
        double (*drift)(double);
    };
    const Case cases[] = {
        // A clock warming up: 300 ppm over the run.
        {"slow ramp", [](double t) { return 0.0001 + 0.0003 * t / kSeconds; }},
        // Wander of +-200 ppm over half a minute.
        {"wander", [](double t) { return 0.0005 + 0.0002 * std::sin(t * 0.2); }},
        // The host switches to another clock: a step of 0.1 %.
        {"step", [](double t) { return t < 15 ? -0.0005 : 0.0005; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedHost host;
        host.drift = c.drift;
        const auto cycles = SimulateLine(host, SimulatedReader{}, kSeconds);
        EXPECT_EQ(Count(cycles, 0, kSeconds, Glitch).hits, 0u);
        // A step takes the rate estimate's memory to be followed in full, the lag's pull
        // bridging it meanwhile.
        EXPECT_GE(Count(cycles, kSettledS, kSeconds, InTune).Fraction(), 0.8);
    }
}

TEST(DriftControl, JitteryHostBlocksOfOneToTwentyMsRaiseTheLagInsteadOfGlitching) {
    for (const double drift : {-0.005, 0.005}) {
        SCOPED_TRACE(drift);
        SimulatedHost host;
        host.drift = [drift](double) { return drift; };
        host.blockMinS = 0.001;
        host.blockMaxS = 0.020;
        const auto cycles = SimulateLine(host, SimulatedReader{}, kSeconds);
        // The first blocks teach the loop how far the host falls behind its line. The rate
        // estimate of so ragged a writer settles in a few seconds more.
        EXPECT_EQ(Count(cycles, kSettledS, kSeconds, Glitch).hits, 0u);
        EXPECT_GE(Count(cycles, kSettledS, kSeconds, InTune).Fraction(), 0.9);
        EXPECT_GE(Count(cycles, 6, kSeconds, InTune).Fraction(), 0.99);
        EXPECT_LT(Quantile(cycles, kSettledS, 0.5), 32.0);
    }
}

TEST(DriftControl, AHostThatPausesIsWaitedForAndItsRateKept) {
    for (const bool catchesUp : {true, false}) {
        SCOPED_TRACE(catchesUp ? "catches up" : "loses the time");
        SimulatedHost host;
        host.drift = [](double) { return 0.0005; };
        host.pauses = {{10, 0.3, catchesUp}, {20, 0.05, catchesUp}};
        const auto cycles = SimulateLine(host, SimulatedReader{}, kSeconds);
        // Silence while the ring is dry, at most one jump back to the target after each pause.
        for (const double at : {10.0, 20.0}) {
            EXPECT_LE(Count(cycles, at, at + 1, [](auto& c) { return c.resynced; }).hits, 1u);
            EXPECT_EQ(Count(cycles, at + 1, at + 10, Glitch).hits, 0u);
        }
        EXPECT_EQ(Count(cycles, kSettledS, 10, Glitch).hits, 0u);
        // The rate estimate is not thrown by the pause: the pitch stays right around it.
        EXPECT_GE(Count(cycles, kSettledS, kSeconds, InTune).Fraction(), 0.97);
        EXPECT_LT(Quantile(cycles, 25, 0.99), 17.0);
    }
}

TEST(DriftControl, LateCyclesKeepTheLagAndThePitch) {
    SimulatedHost host;
    host.drift = [](double) { return 0.005; };
    SimulatedReader reader;
    reader.lateShare = 0.01; // a cycle a second held up by 12 to 25 ms
    const auto cycles = SimulateLine(host, reader, kSeconds);
    ASSERT_GT(Count(cycles, kSettledS, kSeconds, [](auto& c) { return c.restarted; }).hits, 10u);
    EXPECT_EQ(Count(cycles, 0, kSeconds, Glitch).hits, 0u);
    // No catch-up in the ratio: the pitch stays within half a cent around the late cycles too.
    EXPECT_GE(Count(cycles, kSettledS, kSeconds, InTune).Fraction(), 0.99);
    EXPECT_LT(Quantile(cycles, kSettledS, 0.5), 15.0);
}

TEST(DriftControl, TheRatioGlidesAndStaysWithinTwoPercent) {
    SimulatedHost host;
    host.drift = [](double t) { return t < 10 ? 0.03 : -0.03; }; // beyond what is followed
    const auto cycles = SimulateLine(host, SimulatedReader{}, 20);
    double previous = 1.0;
    for (const SimulatedCycle& c : cycles) {
        EXPECT_LE(std::abs(c.ratio - 1.0), kMaxRatioDeviation + 1e-12);
        const double step = c.t < 2.2 ? kAcquisitionSlewPerS : kSlewPerS;
        EXPECT_LE(std::abs(c.ratio - previous), step * 0.01 + 1e-12) << c.t;
        previous = c.ratio;
    }
}

} // namespace
} // namespace ob
