/*
 * Counts a route's packets and keeps their delays while it runs, then turns both into the text
 * that --stats prints.
 */
#include "tools/obroute/route_stats.h"

#include "obaudio/format_text.h"
#include "tools/obmeasure/measure_summary.h"

namespace ob::route {

namespace {

// The %llu in the format strings wants unsigned long long, which uint64_t is not on every
// platform.
unsigned long long U(uint64_t v) {
    return v;
}

// Works on a copy, so the route's own lists keep their order whatever the summary does.
std::string Figures(std::vector<double> values) {
    const tools::DelayFigures f = tools::SummariseDelays(values, 0);
    return FormatText("p50 %.2f ms, p99 %.2f ms, max %.2f ms", f.medianMs, f.p99Ms, f.maxMs);
}

} // namespace

void RouteStats::AddPacket(uint32_t frames, double wakeToWriteMs, double stampToWriteMs) {
    ++packets_;
    frames_ += frames;
    if (!keepDelays_) {
        return;
    }
    wakeToWriteMs_.push_back(wakeToWriteMs);
    // A packet without a stamp adds nothing here, so this list can be shorter than wakeToWriteMs_
    // and the two do not pair up by index.
    if (stampToWriteMs >= 0) {
        stampToWriteMs_.push_back(stampToWriteMs);
    }
}

std::string RouteStats::Format(const std::string& label, double periodMs) const {
    std::string s =
        FormatText("%s: %llu packets, %llu frames", label.c_str(), U(packets_), U(frames_));
    if (periodMs > 0) {
        s += FormatText(", endpoint period %.2f ms", periodMs);
    }
    s += FormatText("; %llu flagged discontinuities, %llu losses, %llu reopenings\n", U(glitches_),
                    U(losses_), U(reopens_));
    if (packets_ == 0) {
        return s;
    }
    s += "  wake-up to write position: " + Figures(wakeToWriteMs_) + "\n";
    if (!stampToWriteMs_.empty()) {
        s += "  packet time stamp to write position: " + Figures(stampToWriteMs_) + "\n";
    }
    return s;
}

std::string FormatCpuShare(double cpuSeconds, double wallSeconds) {
    // Also keeps the division below from a zero wall time. As a share of one core, 0.5 s over 10 s
    // is 5 %, and several busy threads can pass 100 %.
    if (cpuSeconds < 0 || wallSeconds <= 0) {
        return "unknown";
    }
    return FormatText("%.2f %% of a core (%.2f s in %.1f s)", 100.0 * cpuSeconds / wallSeconds,
                      cpuSeconds, wallSeconds);
}

} // namespace ob::route
