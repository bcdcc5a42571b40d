#pragma once
// A line simulated in time: a host writing blocks into a ring at its own drifting rate (with
// jitter, pauses and lost time), and a reader whose cycles run on a 10-ms schedule with lateness,
// driving the continuous copy as the fill cycle does. What each cycle did is recorded.
#include "stream/continuous_copy.h"

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace ob::test {

struct HostPause {
    double atS;
    double lengthS;
    bool catchesUp; // writes what fell due meanwhile when it resumes; else that time is lost
};

struct SimulatedHost {
    std::function<double(double)> drift = [](double) { return 0.0; }; // at a time, e.g. 0.005
    double blockMinS = 0.002; // time between writes, drawn evenly between these
    double blockMaxS = 0.003;
    std::vector<HostPause> pauses;
};

struct SimulatedReader {
    double bufferS = 0.010;
    double jitterS = 0.001;  // every cycle runs up to this much late
    double lateShare = 0;    // of the cycles, also this much later:
    double lateMinS = 0.012; // ...
    double lateMaxS = 0.025;
};

struct SimulatedCycle {
    double t;
    bool muon;
    bool resynced;
    bool restarted;
    double ratio;     // at the buffer's end
    double hostRatio; // the host's true rate over the nominal one
    double lagMs;     // frames ahead of the read position after the cycle's jumps, at its due time
    double targetMs;
};

std::vector<SimulatedCycle> SimulateLine(const SimulatedHost& host, const SimulatedReader& reader,
                                         double seconds, uint32_t seed = 1);

// The cycles from `fromS` on that satisfy `pick`, and how many of them satisfy `test`.
struct Share {
    size_t of = 0;
    size_t hits = 0;
    double Fraction() const { return of == 0 ? 0 : static_cast<double>(hits) / of; }
};
Share Count(const std::vector<SimulatedCycle>& cycles, double fromS, double toS,
            const std::function<bool(const SimulatedCycle&)>& test);

// The pitch a cycle plays at against the host's true rate, in cents.
double PitchCents(const SimulatedCycle& c);

} // namespace ob::test
