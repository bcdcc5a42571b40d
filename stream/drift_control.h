#pragma once
// The control loop of the continuous drift correction: it estimates the host's rate from the
// host's write position over time, chooses the lag to hold from the buffer, the host's blocks and
// a margin for jitter, and sets the resampling ratio (input frames per output frame) to the
// estimated rate plus a gentle pull toward that lag. Plain arithmetic over values, no clock.
#include <cstddef>
#include <cstdint>

namespace ob {

// The ratio never leaves 1 +- this.
inline constexpr double kMaxRatioDeviation = 0.02;

// The lag's parts, in seconds. The host's blocks and jitter are measured (the dip below the
// host's mean writing line); the margin covers what was not seen yet: a timer tick of about
// 1 ms and the host's scheduling on a busy machine.
inline constexpr double kLagMarginS = 0.0015;
// What the dip is taken to be before any has been measured: a host writing every 2 to 3 ms.
inline constexpr double kInitialDipS = 0.0015;
// The dip forgets a large excursion with this half-life, so that one stall does not hold the
// lag up for the rest of a run.
inline constexpr double kDipHalfLifeS = 30.0;

// The first seconds after a link: the rate is not known yet. The lag starts this much above its
// target (what a host 2 % off gains or loses before the estimate settles), the extra shrinking
// to nothing over the acquisition; the loop reacts faster meanwhile.
inline constexpr double kAcquisitionS = 2.0;
inline constexpr double kAcquisitionHeadroomS = 0.006;

// The rate estimate: a least-squares line through (time, frames written), with the older points
// weighing less (their weight falls to 1/e over this time), once it spans kMinSpanS.
inline constexpr double kEstimateMemoryS = 10.0;
inline constexpr double kMinSpanS = 0.25;

// The pull toward the target lag: gentle within kGentleSpanS of it (so that the pitch stays
// within a fraction of a cent), firmer beyond, fast while acquiring.
inline constexpr double kGentleGainPerS = 0.05;
inline constexpr double kGentleSpanS = 0.002;
inline constexpr double kFirmGainPerS = 0.5;
inline constexpr double kAcquisitionGainPerS = 3.0;
// The lag the pull sees is smoothed over this time (the host's blocks make it a sawtooth).
inline constexpr double kLagSmoothingS = 0.5;
inline constexpr double kAcquisitionLagSmoothingS = 0.2;
// The ratio follows what the loop wants through a low-pass of this time constant: one sine
// fitted to a 10-ms window of a 10 kHz tone sees a ratio that moves by 20 ppm within the window
// as an error of about -62 dB, so the ratio must move by a small fraction of a part per million
// per buffer to keep the error near the 16-bit floor.
inline constexpr double kRatioSmoothingS = 0.3;
// The ratio changes by at most this much per second: 0.2 %/s is a glide of 3.5 cents a second
// at the most; faster while acquiring.
inline constexpr double kSlewPerS = 0.002;
inline constexpr double kAcquisitionSlewPerS = 0.2;

// The ratio of one buffer: it glides from `from` to `to` across the buffer.
struct DriftRatio {
    double from;
    double to;
};

class DriftControl {
public:
    // At link: the stream's sample rate, one buffer's frames, the time (seconds on any steady
    // clock) and the host's frames written so far (any origin).
    void Start(double sampleRate, uint32_t bufferFrames, double nowS, uint64_t hostFrames);

    // Each later linked cycle: the host's frames written so far, at nowS. A point far off the
    // line (a host that paused and lost time, or skipped ahead) moves the line, not its slope.
    void ObserveHost(double nowS, uint64_t hostFrames);

    // The lag to hold, in frames ahead of the read position at a buffer's due time.
    double TargetLag() const;

    // The ratio of the buffer due now, with lagFrames ahead of its read position at its due
    // time; moves the loop on by one buffer.
    DriftRatio Next(double lagFrames);

    // The read position jumped: the smoothed lag starts again from this one.
    void LagSet(double lagFrames);

    double Ratio() const { return ratio_; }
    // The host's rate as estimated, over the nominal rate; 1 until the estimate spans enough.
    double EstimatedRatio() const;
    double DipFrames() const { return dip_; }
    double SmoothedLag() const { return lagSmoothed_; }
    bool Acquiring() const { return sinceStartS_ < kAcquisitionS; }
    // Points of the host's line that were taken as a jump rather than as a measurement.
    uint64_t HostJumps() const { return jumps_; }

private:
    struct HostPoint {
        double t;
        double x;
        double since; // the time of the first point with this x
    };
    // Points wait this many cycles before they are measured.
    static constexpr size_t kPointDelay = 4;

    void Measure(double t, double x);
    bool EstimateReady() const;
    double AcquisitionWeight() const;

    double rate_ = 48000;
    double bufferFrames_ = 480;
    double cycleS_ = 0.01;
    double startS_ = 0;
    double sinceStartS_ = 0;
    uint64_t hostOrigin_ = 0;
    // The weighted line: total weight, means, co-moments; time in seconds since the start,
    // frames since hostOrigin_.
    double weight_ = 0;
    double meanT_ = 0;
    double meanX_ = 0;
    double ctt_ = 0;
    double ctx_ = 0;
    HostPoint points_[kPointDelay] = {};
    size_t pending_ = 0;
    double residualPower_ = 0; // mean square distance of the points from the line, frames^2
    double dip_ = 0;           // how far the points fall below the line, frames
    uint64_t jumps_ = 0;
    bool lagKnown_ = false;
    double lagSmoothed_ = 0;
    double ratio_ = 1.0;
};

} // namespace ob
