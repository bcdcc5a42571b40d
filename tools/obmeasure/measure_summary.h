#pragma once
// The figures of a measuring run, gathered cycle by cycle: the delay behind the host, resyncs,
// silent buffers, the speed histogram, the cycles' lateness and schedule resets, for the whole run
// after the first link and for its steady part after a settling time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ob::tools {

struct CycleObservation {
    double timeS;       // since the streaming started
    bool linkedAtStart; // the cycle read the host's header
    bool linkedAtEnd;
    bool muon;
    bool resynced;
    bool discontinuity;
    int32_t percent;
    uint32_t delayBytes; // measured before the copy
    uint32_t dstSize;
    double bufferMs;   // one buffer's duration
    bool hostStalled;  // linked, and the host's write position stood still since the last cycle
    double latenessMs; // how long after its due time the cycle ran
};

struct DelayFigures {
    size_t count = 0;
    double medianMs = 0;
    double p99Ms = 0;
    double maxMs = 0;
    double medianBuffers = 0;
};

// Nearest-rank median, 99th percentile and maximum of the values (sorted in place); the median
// in buffers when bufferMs is positive.
DelayFigures SummariseDelays(std::vector<double>& delaysMs, double bufferMs);

struct PhaseCounts {
    size_t cycles = 0;
    size_t resyncs = 0;
    size_t muon = 0;
    size_t discontinuities = 0;
    size_t letGo = 0; // cycles that started linked and ended unlinked
    // The host wrote nothing for a whole buffer: a stall of the host (or of the machine), which
    // explains a muon buffer or a resync that follows it.
    size_t hostStalls = 0;
    size_t percent[4] = {}; // 99, 100, 101, 102 among the cycles that copied
};

class MeasureSummary {
public:
    explicit MeasureSummary(double settleS, size_t expectedCycles = 0);
    void Add(const CycleObservation& c);

    bool EverLinked() const { return firstLinkS_ >= 0; }
    double FirstLinkS() const { return firstLinkS_; }
    size_t Cycles() const { return cycles_; }
    const PhaseCounts& AfterFirstLink() const { return afterLink_; }
    const PhaseCounts& Steady() const { return steady_; }
    // Delays of the steady cycles that were linked.
    DelayFigures SteadyDelays() const;
    // Lateness of the steady cycles.
    DelayFigures SteadyLateness() const;

    // The report, with the process's CPU time as a share of one core (left out when negative).
    std::string Report(double cpuShare) const;

private:
    static void Count(PhaseCounts& p, const CycleObservation& c);

    double settleS_;
    double bufferMs_ = 0;
    size_t cycles_ = 0;
    double firstLinkS_ = -1;
    PhaseCounts afterLink_;
    PhaseCounts steady_;
    std::vector<double> steadyDelaysMs_;
    std::vector<double> steadyLatenessMs_;
    // When the steady part's first glitches (resync, muon buffer, late cycle) happened.
    static constexpr size_t kGlitchTimes = 12;
    double glitchTimes_[kGlitchTimes] = {};
    char glitchKinds_[kGlitchTimes] = {};
    size_t glitchCount_ = 0;
};

} // namespace ob::tools
