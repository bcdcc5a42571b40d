/*
 * Gathers the figures of a run from one observation per cycle and turns them into a text report.
 * Add feeds two sets of counters, one from the first linked cycle on and one from the settling
 * time on, and keeps the raw delays and lateness of the steady part. Percentiles are worked out
 * when asked for, by sorting a copy of these values, so adding a cycle stays cheap and figures can
 * be read at any point of the run.
 */
#include "tools/obmeasure/measure_summary.h"

#include "obaudio/format_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ob::tools {
namespace {

// Widens size_t to the type %llu expects; a variadic call does not convert it, and size_t is
// narrower on 32-bit targets.
unsigned long long U(size_t v) {
    return v;
}

// The rank is counted from 1: for 10 values, 0.5 gives rank 5 and index 4, and 0.99 gives 9.9,
// rounded up to rank 10, the largest. The list must not be empty, or the index would wrap below
// zero.
double NearestRank(const std::vector<double>& sorted, double fraction) {
    const auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::min(sorted.size(), std::max<size_t>(rank, 1)) - 1];
}

std::string Counts(const char* title, const PhaseCounts& p) {
    std::string s = FormatText("%s: %llu buffers\n", title, U(p.cycles));
    s += FormatText("  resyncs: %llu, muon buffers: %llu, schedule resets: %llu, "
                    "let go: %llu, host stalls: %llu\n",
                    U(p.resyncs), U(p.muon), U(p.discontinuities), U(p.letGo), U(p.hostStalls));
    s += FormatText("  percent histogram: 99: %llu  100: %llu  101: %llu  102: %llu\n",
                    U(p.percent[0]), U(p.percent[1]), U(p.percent[2]), U(p.percent[3]));
    return s;
}

} // namespace

DelayFigures SummariseDelays(std::vector<double>& delaysMs, double bufferMs) {
    DelayFigures f;
    f.count = delaysMs.size();
    if (delaysMs.empty()) {
        return f;
    }
    std::sort(delaysMs.begin(), delaysMs.end());
    f.medianMs = NearestRank(delaysMs, 0.5);
    f.p99Ms = NearestRank(delaysMs, 0.99);
    f.maxMs = delaysMs.back();
    // A bufferMs of 0 means that buffers make no sense for these values, as with lateness, and
    // avoids the division.
    f.medianBuffers = bufferMs > 0 ? f.medianMs / bufferMs : 0;
    return f;
}

// Reserving up front keeps push_back from reallocating in the middle of a run, as long as no more
// than expectedCycles are added.
MeasureSummary::MeasureSummary(double settleS, size_t expectedCycles) : settleS_(settleS) {
    steadyDelaysMs_.reserve(expectedCycles);
    steadyLatenessMs_.reserve(expectedCycles);
}

void MeasureSummary::Count(PhaseCounts& p, const CycleObservation& c) {
    ++p.cycles;
    p.resyncs += c.resynced ? 1 : 0;
    p.muon += c.muon ? 1 : 0;
    p.discontinuities += c.discontinuity ? 1 : 0;
    p.letGo += (c.linkedAtStart && !c.linkedAtEnd) ? 1 : 0;
    p.hostStalls += c.hostStalled ? 1 : 0;
    // Cycles that were muon or not linked from start to end stay out of the histogram. The range
    // test also guards the index: 99 goes to slot 0, 102 to slot 3.
    if (c.linkedAtStart && c.linkedAtEnd && !c.muon && c.percent >= 99 && c.percent <= 102) {
        ++p.percent[c.percent - 99];
    }
}

void MeasureSummary::Add(const CycleObservation& c) {
    ++cycles_;
    bufferMs_ = c.bufferMs;
    // A negative firstLinkS_ stands for "not linked yet", so cycle times must not be negative. The
    // linking cycle itself is counted below, as are later cycles without a link.
    if (firstLinkS_ < 0 && c.linkedAtStart) {
        firstLinkS_ = c.timeS;
    }
    if (firstLinkS_ >= 0) {
        Count(afterLink_, c);
    }
    if (c.timeS >= settleS_) {
        Count(steady_, c);
        // A cycle gets one letter even when several things happened in it, the first match
        // winning: a resync in a muon buffer is listed as r. The counters still record both.
        const char kind = c.resynced        ? 'r'
                          : c.muon          ? 'm'
                          : c.discontinuity ? 'l'
                          : c.hostStalled   ? 'h'
                                            : 0;
        if (kind != 0 && glitchCount_ < kGlitchTimes) {
            glitchTimes_[glitchCount_] = c.timeS;
            glitchKinds_[glitchCount_] = kind;
            ++glitchCount_;
        }
        steadyLatenessMs_.push_back(c.latenessMs);
        if (c.linkedAtStart && c.dstSize > 0) {
            // Bytes become time through the buffer size: 3840 bytes behind with 1920-byte buffers
            // of 10 ms is 2 buffers, or 20 ms.
            steadyDelaysMs_.push_back(static_cast<double>(c.delayBytes) / c.dstSize * c.bufferMs);
        }
    }
}

DelayFigures MeasureSummary::SteadyDelays() const {
    // SummariseDelays sorts in place, so it gets a copy; this const method leaves the stored order
    // alone.
    std::vector<double> copy = steadyDelaysMs_;
    return SummariseDelays(copy, bufferMs_);
}

DelayFigures MeasureSummary::SteadyLateness() const {
    std::vector<double> copy = steadyLatenessMs_;
    return SummariseDelays(copy, 0);
}

std::string MeasureSummary::Report(double cpuShare) const {
    std::string s = FormatText("buffers: %llu\n", U(cycles_));
    // Without a link there are no delays to describe, so the report ends here with the CPU share,
    // if one was given.
    if (!EverLinked()) {
        s += "never linked\n";
        return cpuShare < 0 ? s : s + FormatText("cpu: %.1f %% of one core\n", cpuShare * 100);
    }
    s += FormatText("first link after %.3f s\n", firstLinkS_);
    s += Counts("after the first link", afterLink_);
    s += Counts(FormatText("after %.1f s", settleS_).c_str(), steady_);
    const DelayFigures d = SteadyDelays();
    s += FormatText(
        "  delay ms: median %.2f (%.2f buffers), p99 %.2f, max %.2f (%llu linked buffers)\n",
        d.medianMs, d.medianBuffers, d.p99Ms, d.maxMs, U(d.count));
    if (glitchCount_ > 0) {
        s += "  first glitches (r resync, m muon, l schedule reset, h host stall):";
        for (size_t i = 0; i < glitchCount_; ++i) {
            s += FormatText(" %c@%.2fs", glitchKinds_[i], glitchTimes_[i]);
        }
        s += "\n";
    }
    const DelayFigures late = SteadyLateness();
    s += FormatText("  lateness ms: median %.2f, p99 %.2f, max %.2f\n", late.medianMs, late.p99Ms,
                    late.maxMs);
    if (cpuShare >= 0) {
        s += FormatText("cpu: %.1f %% of one core\n", cpuShare * 100);
    }
    return s;
}

} // namespace ob::tools
