/*
 * Cuts recorded output into fixed windows, fits a sine to each and sums the windows up into shares
 * and percentiles. MeasureWindows joins the samples with the notes of the buffers they came from;
 * its result goes to WindowLine for single lines or to SummariseWindows and then DriftReport for
 * the whole run. A window without the tone is marked by -100 dB, and the summary relies on that
 * mark to keep silence from passing as perfect pitch.
 */
#include "tools/obmeasure/window_figures.h"

#include "tools/common/sine_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ob::tools {
namespace {

// Nearest-rank quantile of sorted values.
double Quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) {
        return 0;
    }
    // With 1000 values, 0.001 gives rank 1, the smallest, and 0.01 gives rank 10 at index 9. Rank
    // 0 is raised to the first value.
    const auto i = static_cast<size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    return sorted[std::min(sorted.size() - 1, i == 0 ? 0 : i - 1)];
}

} // namespace

// Sample 0 must be the first frame of buffers[0], since a window finds its buffers by dividing
// frame numbers. A remainder shorter than a window is left out, and windows that start past the
// last note are not measured.
std::vector<WindowFigure> MeasureWindows(std::span<const int16_t> left,
                                         std::span<const BufferNote> buffers, uint32_t bufferFrames,
                                         uint32_t windowFrames, double expectedCyclesPerFrame) {
    std::vector<WindowFigure> out;
    if (bufferFrames == 0 || windowFrames == 0) {
        return out;
    }
    std::vector<double> x(windowFrames);
    for (size_t start = 0; start + windowFrames <= left.size(); start += windowFrames) {
        const size_t b = start / bufferFrames;
        if (b >= buffers.size()) {
            break;
        }
        // A window can span several buffers. With 441-frame buffers and 480-frame windows, the
        // second window covers frames 480 to 959, hence buffers 1 and 2; muon or a resync in
        // either marks it, while time and lag come from buffer 1.
        const size_t last = std::min(buffers.size() - 1, (start + windowFrames - 1) / bufferFrames);
        WindowFigure w{buffers[b].timeS, -100, 0, buffers[b].lagMs, false, false};
        for (size_t k = b; k <= last; ++k) {
            w.muon = w.muon || buffers[k].muon;
            w.resynced = w.resynced || buffers[k].resynced;
        }
        for (uint32_t i = 0; i < windowFrames; ++i) {
            x[i] = left[start + i];
        }
        const SineFit fit = FitSine(x, expectedCyclesPerFrame, 0.03);
        // Samples keep their 16-bit scale, so an amplitude under 1.0 is less than one step. Such a
        // window keeps the -100 dB and 0 cents set above, because the pitch of a fit to near
        // silence means nothing.
        if (fit.amplitude >= 1.0) {
            w.signalToErrorDb = fit.SignalToErrorDb();
            w.cents = Cents(fit.frequency, expectedCyclesPerFrame);
        }
        out.push_back(w);
    }
    return out;
}

std::string WindowLine(const WindowFigure& w) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "window t=%.3f snr_db=%.1f cents=%+.3f lag_ms=%.2f muon=%d resync=%d\n", w.timeS,
                  w.signalToErrorDb, w.cents, w.lagMs, w.muon ? 1 : 0, w.resynced ? 1 : 0);
    return line;
}

DriftFigures SummariseWindows(std::span<const WindowFigure> windows, double settleS) {
    DriftFigures f;
    std::vector<double> snr;
    std::vector<double> cents;
    std::vector<double> lag;
    size_t good = 0;
    size_t inTune = 0;
    for (const WindowFigure& w : windows) {
        if (w.timeS < settleS) {
            continue;
        }
        ++f.windows;
        // This counts windows, not buffers: one muon buffer of 100 ms marks all the 10-ms windows
        // it touches.
        f.muonBuffers += w.muon ? 1 : 0;
        f.resyncs += w.resynced ? 1 : 0;
        snr.push_back(w.signalToErrorDb);
        good += w.signalToErrorDb >= 85 ? 1 : 0;
        const bool silent = w.signalToErrorDb <= -100;
        const double c = silent ? 1e9 : std::abs(w.cents);
        cents.push_back(c);
        inTune += c <= 0.5 ? 1 : 0;
        lag.push_back(w.lagMs);
    }
    // Without windows the shares below would divide by zero, so the zeroed figures are returned.
    if (f.windows == 0) {
        return f;
    }
    std::sort(snr.begin(), snr.end());
    std::sort(cents.begin(), cents.end());
    std::sort(lag.begin(), lag.end());
    const auto n = static_cast<double>(f.windows);
    f.atLeast85Db = good / n;
    f.snrP001 = Quantile(snr, 0.001);
    f.snrP01 = Quantile(snr, 0.01);
    f.snrMedian = Quantile(snr, 0.5);
    f.withinHalfCent = inTune / n;
    f.centsP99 = Quantile(cents, 0.99);
    f.lagP50 = Quantile(lag, 0.5);
    f.lagP99 = Quantile(lag, 0.99);
    return f;
}

std::string DriftReport(const DriftFigures& f, double settleS) {
    char text[512];
    // snprintf cuts text that outgrows the buffer instead of writing past it, so a longer report
    // needs a larger array.
    std::snprintf(text, sizeof text,
                  "tone windows after %.1f s: %zu; signal-to-error >= 85 dB in %.2f %%, "
                  "p0.1 %.1f dB, p1 %.1f dB, median %.1f dB\n"
                  "pitch within 0.5 cent in %.2f %% of the windows, |cents| p99 %.3f\n"
                  "lag ms: p50 %.2f  p99 %.2f; windows with a muon buffer %zu, with a resync %zu\n",
                  settleS, f.windows, 100 * f.atLeast85Db, f.snrP001, f.snrP01, f.snrMedian,
                  100 * f.withinHalfCent, f.centsP99, f.lagP50, f.lagP99, f.muonBuffers, f.resyncs);
    return text;
}

} // namespace ob::tools
