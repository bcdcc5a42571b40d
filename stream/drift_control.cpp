#include "stream/drift_control.h"

#include <algorithm>
#include <cmath>

namespace ob {
namespace {

// A point is a jump, not a measurement, when it lies further off the line than this many times
// the points' spread, plus a fixed allowance for the first points.
constexpr double kJumpSpreads = 4.0;
constexpr double kJumpAllowanceS = 0.005;
// The spread is taken as at least this until measured: a host writing every few milliseconds.
constexpr double kInitialSpreadS = 0.002;
// Points further off the host's line than this many spreads count as this far.
constexpr double kClipSpreads = 3.5;
// The longest the host may write nothing and still count as writing; a host with blocks of
// 20 ms and a cycle's jitter stays below it.
constexpr double kPauseS = 0.035;
// The spread's memory.
constexpr double kSpreadMemoryS = 5.0;

} // namespace

void DriftControl::Start(double sampleRate, uint32_t bufferFrames, double nowS,
                         uint64_t hostFrames) {
    *this = DriftControl{};
    rate_ = sampleRate > 0 ? sampleRate : 1.0;
    bufferFrames_ = bufferFrames;
    cycleS_ = std::max(bufferFrames_ / rate_, 1e-6);
    startS_ = nowS;
    hostOrigin_ = hostFrames;
    const double spread = kInitialSpreadS * rate_;
    residualPower_ = spread * spread;
    dip_ = kInitialDipS * rate_;
    ObserveHost(nowS, hostFrames);
}

bool DriftControl::EstimateReady() const {
    // The weighted variance of the points' times: a span of s seconds covered evenly gives s^2/12.
    return weight_ > 0 && ctt_ / weight_ >= kMinSpanS * kMinSpanS / 12.0;
}

double DriftControl::EstimatedRatio() const {
    return EstimateReady() ? ctx_ / ctt_ / rate_ : 1.0;
}

void DriftControl::ObserveHost(double nowS, uint64_t hostFrames) {
    sinceStartS_ = nowS - startS_;
    // Points are taken a few cycles late: a point in a run of equal positions longer than
    // kPauseS lies in a pause, which says nothing of the host's rate or its blocks.
    const auto x = static_cast<double>(hostFrames - hostOrigin_);
    const bool same = pending_ > 0 && points_[pending_ - 1].x == x;
    const HostPoint point{sinceStartS_, x, same ? points_[pending_ - 1].since : sinceStartS_};
    if (pending_ < kPointDelay) {
        points_[pending_++] = point;
        return;
    }
    const HostPoint oldest = points_[0];
    for (size_t i = 1; i < kPointDelay; ++i) {
        points_[i - 1] = points_[i];
    }
    points_[kPointDelay - 1] = point;
    double runEnd = -1;
    for (const HostPoint& p : points_) {
        if (p.x != oldest.x) {
            runEnd = p.t;
            break;
        }
    }
    if (runEnd >= 0 && runEnd - oldest.since <= kPauseS) {
        Measure(oldest.t, oldest.x);
    }
}

void DriftControl::Measure(double t, double x) {
    if (weight_ == 0) {
        weight_ = 1;
        meanT_ = t;
        meanX_ = x;
        return;
    }
    const double slope = EstimateReady() ? ctx_ / ctt_ : rate_;
    const double residual = x - (meanX_ + slope * (t - meanT_));
    const double limit = kJumpSpreads * std::sqrt(residualPower_) + kJumpAllowanceS * rate_;
    if (std::abs(residual) > limit) {
        // The host paused and lost the time, or skipped ahead: its line moved as a whole.
        meanX_ += residual;
        ++jumps_;
        return;
    }
    // A host held up for a while (but not paused) lies far below its line until it catches up:
    // such points weigh no more than kClipSpreads spreads off the line, so that they do not bend
    // the slope for the estimate's whole memory. The dip still sees them as they are.
    const double spread = std::sqrt(residualPower_);
    const double clipped = std::clamp(residual, -kClipSpreads * spread, kClipSpreads * spread);
    x += clipped - residual;
    // Exponentially weighted least squares: each cycle the old points' weight shrinks by
    // `keep`; the co-moments are updated in the numerically stable form.
    const double keep = std::max(0.0, 1.0 - cycleS_ / kEstimateMemoryS);
    const double oldWeight = keep * weight_;
    weight_ = oldWeight + 1;
    const double dt = t - meanT_;
    const double dx = x - meanX_;
    meanT_ += dt / weight_;
    meanX_ += dx / weight_;
    const double share = oldWeight / weight_;
    ctt_ = keep * ctt_ + share * dt * dt;
    ctx_ = keep * ctx_ + share * dt * dx;

    const double a = std::min(1.0, cycleS_ / kSpreadMemoryS);
    residualPower_ += a * (clipped * clipped - residualPower_);
    const double fade = std::exp2(-cycleS_ / kDipHalfLifeS);
    dip_ = std::max(dip_ * fade, -residual);
}

double DriftControl::AcquisitionWeight() const {
    // 1 at the link, falling to 0 at the acquisition's end with a flat end, so that nothing the
    // acquisition adds stops with a step.
    const double left = std::max(0.0, 1.0 - sinceStartS_ / kAcquisitionS);
    return left * left;
}

double DriftControl::TargetLag() const {
    const double headroom = kAcquisitionHeadroomS * rate_ * AcquisitionWeight();
    // One buffer's input at the current ratio, and a frame for the filter's rounding.
    return ratio_ * bufferFrames_ + 1 + dip_ + kLagMarginS * rate_ + headroom;
}

void DriftControl::LagSet(double lagFrames) {
    lagSmoothed_ = lagFrames;
    lagKnown_ = true;
}

DriftRatio DriftControl::Next(double lagFrames) {
    const double acquiring = AcquisitionWeight();
    if (!lagKnown_) {
        LagSet(lagFrames);
    } else {
        const double smoothing =
            kLagSmoothingS + (kAcquisitionLagSmoothingS - kLagSmoothingS) * acquiring;
        lagSmoothed_ += std::min(1.0, cycleS_ / smoothing) * (lagFrames - lagSmoothed_);
    }
    const double error = (lagSmoothed_ - TargetLag()) / rate_; // seconds; above the target > 0
    // The lag of a host writing in large blocks wanders by as much: the gentle span widens.
    const double span = kGentleSpanS + dip_ / rate_;
    const double gentle = std::clamp(error, -span, span);
    const double pull = kGentleGainPerS * gentle + kFirmGainPerS * (error - gentle) +
                        kAcquisitionGainPerS * acquiring * error;
    const double wanted =
        std::clamp(EstimatedRatio() + pull, 1.0 - kMaxRatioDeviation, 1.0 + kMaxRatioDeviation);
    const double slew = (Acquiring() ? kAcquisitionSlewPerS : kSlewPerS) * cycleS_;
    // While acquiring the ratio follows at once; then through the low-pass.
    const double smoothing = kRatioSmoothingS * (1.0 - acquiring);
    const double step = (smoothing > cycleS_ ? cycleS_ / smoothing : 1.0) * (wanted - ratio_);
    const DriftRatio r{ratio_, ratio_ + std::clamp(step, -slew, slew)};
    ratio_ = r.to;
    return r;
}

} // namespace ob
