/*
 * Pairs heard clicks with published ones and turns the result into the printed report. A plateau
 * gives the index modulo 64 and no more, so MatchClicks uses the time of hearing to choose among
 * the clicks that share a code. This holds while the latency stays below 64 click intervals, 16 s
 * at 250 ms. The formatting functions take finished figures and leave them unchanged.
 */
#include "tools/oblatency/latency_figures.h"

#include "obaudio/format_text.h"

#include "tools/oblatency/click_signal.h"
#include "tools/obmeasure/measure_summary.h"

#include <algorithm>
#include <cstdio>

namespace ob::latency {
namespace {

// %llu expects unsigned long long, and uint64_t may be a different type of the same size.
unsigned long long U(uint64_t v) {
    return v;
}

std::string Share(double share) {
    // A negative share stands for unknown; 0.0123 prints as 1.23 %.
    return share < 0 ? std::string("?") : FormatText("%.2f %%", share * 100);
}

} // namespace

// The binary search needs publications in ascending order of visibleS. Clicks noted at the same
// time are no problem: the search goes past equal times and lands on the last of them.
ClickMatch MatchClicks(const std::vector<HeardClick>& heard,
                       const std::vector<Publication>& publications) {
    ClickMatch m;
    std::vector<uint32_t> times(publications.size(), 0);
    for (const HeardClick& h : heard) {
        const auto code = ClickCode(h.level);
        // The last click visible when this one was heard: the match is it or one before it.
        const auto after =
            std::upper_bound(publications.begin(), publications.end(), h.heardS,
                             [](double t, const Publication& p) { return t < p.visibleS; });
        if (!code || after == publications.begin()) {
            ++m.unreadable;
            continue;
        }
        const auto latest = static_cast<uint64_t>(after - publications.begin() - 1);
        // If latest is 70 (code 6) and the level says 5, back is 65 % 64 = 1 and the match is
        // click 69. Code 10 gives back 60 and click 10.
        const uint64_t back = (latest % kClickCodes + kClickCodes - *code) % kClickCodes;
        // Latest 2 with code 5 gives back 61, which would lie before click 0.
        if (back > latest) {
            ++m.unreadable;
            continue;
        }
        const uint64_t index = latest - back;
        m.latenciesMs.push_back((h.heardS - publications[index].visibleS) * 1000.0);
        m.heardS.push_back(h.heardS);
        // A repeat has already added its latency above, so the report's heard count includes
        // repeats.
        if (++times[index] > 1) {
            ++m.repeated;
        }
    }
    const auto first = std::find_if(times.begin(), times.end(), [](uint32_t n) { return n > 0; });
    const auto last = std::find_if(times.rbegin(), times.rend(), [](uint32_t n) { return n > 0; });
    if (first != times.end()) {
        // last.base() is one past the last click heard. For counts 0 1 0 2 0 the stretch is 1 0 2,
        // so one click is missed; those before the first or after the last heard do not count.
        m.missed = static_cast<size_t>(std::count(first, last.base(), 0u));
    }
    return m;
}

std::string FormatHeardClicks(const ClickMatch& m, double firstSoundS) {
    std::string s;
    for (size_t i = 0; i < m.latenciesMs.size(); ++i) {
        s += FormatText("click at %.3f s: %.2f ms\n", m.heardS[i] - firstSoundS, m.latenciesMs[i]);
    }
    return s;
}

double PerMinute(uint64_t count, double seconds) {
    // 3 events in 90 s are 2.0 per minute.
    return seconds > 0 ? static_cast<double>(count) * 60.0 / seconds : 0.0;
}

std::string FormatRunReport(const RunFigures& f) {
    std::string s =
        FormatText("oblatency: line %d, %d-ms buffers at %u Hz, host drift %+.0f ppm, %.0f s\n",
                   f.line, f.bufferMs, f.sampleRate, f.driftPpm, f.seconds);
    if (!f.settingsNote.empty()) {
        s += "settings: " + f.settingsNote + "\n";
    }
    // The figures further down are counted from the first sound, so without one the report ends
    // here.
    if (f.scan.firstSoundS < 0) {
        s += FormatText("no sound: the line never linked to the host (%llu silent buffers)\n",
                        U(f.scan.silentBeforeSound));
        return s;
    }
    // Taking off the leading silent buffers leaves those from the first sound on, later silent
    // ones included.
    s += FormatText(
        "first sound %.3f s after the graph ran; then %.1f s in %llu buffers of %u bytes\n",
        f.soundAfterS, f.soundSeconds, U(f.scan.buffers - f.scan.silentBeforeSound), f.bufferBytes);
    if (f.droppedBuffers > 0) {
        s += FormatText(
            "  (%llu buffers arrived while the tool had no room left and were not examined)\n",
            U(f.droppedBuffers));
    }
    const ClickMatch& m = f.match;
    s += FormatText(
        "clicks: %llu published, %llu heard, %llu missed, %llu repeated, %llu unreadable\n",
        U(f.published), U(m.latenciesMs.size()), U(m.missed), U(m.repeated), U(m.unreadable));
    // Works on a copy because latenciesMs must stay in step with heardS. Printing sorted.front()
    // as the minimum relies on SummariseDelays leaving the copy in ascending order.
    std::vector<double> sorted = m.latenciesMs;
    const tools::DelayFigures d = tools::SummariseDelays(sorted, 0);
    if (d.count > 0) {
        s += FormatText("latency ms: p50 %.2f  p99 %.2f  max %.2f  min %.2f\n", d.medianMs, d.p99Ms,
                        d.maxMs, sorted.front());
    }
    s += FormatText(
        "after the first sound: resyncs %llu (%.1f per minute), muon buffers %llu (%.1f per "
        "minute)\n",
        U(f.scan.jumps), PerMinute(f.scan.jumps, f.soundSeconds), U(f.scan.silentAfterSound),
        PerMinute(f.scan.silentAfterSound, f.soundSeconds));
    s += "cpu: streaming thread " + Share(f.streamCpuShare) + " of a core, host thread " +
         Share(f.hostCpuShare) + ", whole process " + Share(f.processCpuShare) + "\n";
    return s;
}

} // namespace ob::latency
