/*
 * Runs the continuous copy against a host and a reader in simulated time, without devices or
 * waiting. For each cycle a lateness is drawn, the host is advanced to that moment, the copy runs
 * on the resulting write position, and the outcome is recorded for Count and PitchCents to
 * evaluate. The read position and the copy object carry state from cycle to cycle, so cycles must
 * run in order. The host moves its position without writing samples, as timing is what matters
 * here.
 */
#include "tests/stream/simulated_line.h"

#include "stream/cycle_math.h"
#include "tools/common/sine_fit.h"

#include <algorithm>
#include <cmath>

namespace ob::test {
namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kRingBytes = kRate * 4; // one second

} // namespace

std::vector<SimulatedCycle> SimulateLine(const SimulatedHost& host, const SimulatedReader& reader,
                                         double seconds, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<uint8_t> ring(kRingBytes);
    const RingView view{ring.data(), kRingBytes, 4, kRate * 4};
    const auto frames = static_cast<uint32_t>(std::lround(reader.bufferS * kRate));
    std::vector<uint8_t> out(size_t{frames} * 4);
    ContinuousCopy copy;
    copy.Prepare(frames * 4);

    // The host: the frames it has produced by its clock (integrated drift), written in blocks.
    const double dt = 0.001;
    double hostClock = 0; // frames produced
    double hostT = 0;
    double nextWrite = 0;
    double lost = 0; // frames a pause without catch-up never wrote
    uint64_t written = 0;
    // Advances in steps of 1 ms and remembers where it stopped, so successive calls continue the
    // same host.
    const auto advanceHost = [&](double until) {
        while (hostT + dt <= until) {
            hostT += dt;
            // Fractions of a frame stay in the clock: at a drift of 0.005 each step adds 48.24
            // frames, and the loss from rounding does not build up.
            hostClock += dt * kRate * (1.0 + host.drift(hostT));
            bool paused = false;
            for (const HostPause& p : host.pauses) {
                if (hostT >= p.atS && hostT < p.atS + p.lengthS) {
                    paused = true;
                    if (!p.catchesUp) {
                        // The clock keeps running through a pause. Without catch-up the frames due
                        // meanwhile are summed here and subtracted at the next write; otherwise
                        // that write delivers them all at once.
                        lost += dt * kRate * (1.0 + host.drift(hostT));
                    }
                }
            }
            if (paused || hostT < nextWrite) {
                continue;
            }
            written = std::max<uint64_t>(written, static_cast<uint64_t>(hostClock - lost));
            nextWrite = hostT + host.blockMinS + unit(rng) * (host.blockMaxS - host.blockMinS);
        }
    };

    std::vector<SimulatedCycle> cycles;
    uint32_t r = 0;
    double due = 0.2; // the host has written a while before the reader links
    while (due < seconds) {
        double lateness = unit(rng) * reader.jitterS;
        if (unit(rng) < reader.lateShare) {
            lateness += reader.lateMinS + unit(rng) * (reader.lateMaxS - reader.lateMinS);
        }
        const double now = due + lateness;
        // A cycle late by a whole buffer or more counts as a restart, which also changes how its
        // lag and the next due time are computed.
        const bool restarted = lateness >= reader.bufferS;
        advanceHost(now);
        const auto w = static_cast<uint32_t>((written * 4) % kRingBytes);
        const ContinuousInput in{w, r, kRate * 4, kRate, frames * 4, 100, now, lateness, restarted};
        const ContinuousResult res = copy.Run(in, view, out.data());
        r = res.readPosition;
        // Refers the lag to the due time by taking off what the host nominally wrote during the
        // lateness: 1 ms late is 48 frames. After a restart the schedule begins at the actual
        // time, so nothing is taken off.
        const double lagFrames = static_cast<double>(RingDelay(w, res.copyFrom, kRingBytes) / 4) -
                                 (restarted ? 0 : lateness * kRate);
        cycles.push_back(SimulatedCycle{now, res.muon, res.resynced, restarted, res.ratio,
                                        1.0 + host.drift(now), 1000 * lagFrames / kRate,
                                        1000 * res.targetLag / kRate});
        // Ordinary lateness does not shift the schedule; a restart begins a new one from the
        // actual time.
        due = restarted ? now + reader.bufferS : due + reader.bufferS;
    }
    return cycles;
}

Share Count(const std::vector<SimulatedCycle>& cycles, double fromS, double toS,
            const std::function<bool(const SimulatedCycle&)>& test) {
    Share s;
    for (const SimulatedCycle& c : cycles) {
        // The end is excluded, so adjoining time spans never count a cycle twice.
        if (c.t >= fromS && c.t < toS) {
            ++s.of;
            s.hits += test(c) ? 1 : 0;
        }
    }
    return s;
}

double PitchCents(const SimulatedCycle& c) {
    return tools::Cents(c.ratio, c.hostRatio);
}

} // namespace ob::test
