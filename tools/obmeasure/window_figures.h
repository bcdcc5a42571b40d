#pragma once
// The drift measurement of obmeasure --tone: the output cut into 10-ms windows, one sine fitted
// to each (the rest counted as error), its pitch against the host's true rate, beside the lag,
// silence and resyncs of the buffer the window starts in; and the run's figures from them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ob::tools {

// What a buffer was, as the window analysis needs it.
struct BufferNote {
    double timeS;
    double lagMs;
    bool muon;
    bool resynced;
};

struct WindowFigure {
    double timeS;
    double signalToErrorDb; // -100 for a window without the tone (silence)
    double cents;           // against the host's true rate
    double lagMs;
    bool muon;
    bool resynced;
};

// Windows of windowFrames output frames; each buffer holds bufferFrames. The tone's expected
// frequency in cycles per output frame: toneHz * (1 + drift) / rate.
std::vector<WindowFigure> MeasureWindows(std::span<const int16_t> left,
                                         std::span<const BufferNote> buffers, uint32_t bufferFrames,
                                         uint32_t windowFrames, double expectedCyclesPerFrame);

// One line per window: time, signal-to-error, cents, lag, muon and resync.
std::string WindowLine(const WindowFigure& w);

struct DriftFigures {
    size_t windows = 0;
    double atLeast85Db = 0; // share of the windows
    double snrP001 = 0;     // 0.1st percentile of the signal-to-error, dB
    double snrP01 = 0;      // 1st percentile
    double snrMedian = 0;
    double withinHalfCent = 0; // share of the windows
    double centsP99 = 0;       // 99th percentile of |cents|
    double lagP50 = 0;
    double lagP99 = 0;
    size_t muonBuffers = 0;
    size_t resyncs = 0;
};

// The windows from settleS on.
DriftFigures SummariseWindows(std::span<const WindowFigure> windows, double settleS);
std::string DriftReport(const DriftFigures& f, double settleS);

} // namespace ob::tools
