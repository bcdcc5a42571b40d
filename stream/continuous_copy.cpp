#include "stream/continuous_copy.h"

#include "stream/cycle_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ob {
namespace {

constexpr uint32_t kFrameBytes = kInterpolatedFrameBytes;

uint32_t Frames(uint32_t bytes) {
    return bytes / kFrameBytes;
}

} // namespace

bool ContinuousLayout(uint32_t channels, uint32_t bitsPerSample, uint32_t blockAlign) {
    return channels == 2 && bitsPerSample == 16 && blockAlign == kFrameBytes;
}

bool ContinuousCopy::Prepare(uint32_t bufferBytes) {
    return resampler_.Prepare(Frames(bufferBytes), kMaxRatioDeviation);
}

uint32_t ContinuousCopy::StartAt(uint32_t w, uint32_t ringSize, double lagFrames) {
    // Never further back than half the ring, so that the host cannot overwrite what is read.
    const uint64_t wanted =
        static_cast<uint64_t>(std::max(0.0, std::round(lagFrames))) * kFrameBytes;
    const uint64_t lag = std::min<uint64_t>(wanted, ringSize / 2 / kFrameBytes * kFrameBytes);
    resampler_.Reset();
    control_.LagSet(static_cast<double>(lag / kFrameBytes));
    return static_cast<uint32_t>((uint64_t{w % ringSize} + ringSize - lag) % ringSize);
}

ContinuousResult ContinuousCopy::Run(const ContinuousInput& in, const RingView& ring,
                                     uint8_t* out) {
    ContinuousResult res{};
    res.copyFrom = in.r;
    res.readPosition = in.r;
    if (out == nullptr || in.dstSize == 0) {
        res.muon = true;
        return res;
    }
    const uint32_t dstFrames = Frames(in.dstSize);
    // Bytes beyond the last whole frame are never part of the audio.
    std::memset(out + size_t{dstFrames} * kFrameBytes, 0, in.dstSize - dstFrames * kFrameBytes);
    if (ring.size == 0 || in.sampleRate == 0 || dstFrames > resampler_.MaxOutFrames()) {
        std::memset(out, 0, in.dstSize);
        res.muon = true;
        return res;
    }

    if (!started_ || in.sampleRate != rate_ || in.dstSize != dstSize_) {
        // A link, or a format change: a new line, a new rate estimate, the lag at its target.
        started_ = true;
        refilling_ = false;
        rate_ = in.sampleRate;
        dstSize_ = in.dstSize;
        lastW_ = in.w;
        hostFrames_ = 0;
        control_.Start(in.sampleRate, dstFrames, in.nowS, hostFrames_);
        res.copyFrom = StartAt(in.w, ring.size, control_.TargetLag());
        res.started = true;
    } else {
        hostFrames_ += Frames(RingDelay(in.w, lastW_, ring.size));
        lastW_ = in.w;
        control_.ObserveHost(in.nowS, hostFrames_);
    }
    res.delay = RingDelay(in.w, in.r, ring.size);
    res.delayMs = DelayMs(res.delay, in.avgBytesPerSec);
    res.targetLag = control_.TargetLag();

    double skip = 0;
    if (!res.started && res.delayMs > in.delaySettingMs) {
        res.resynced = true;
        refilling_ = false;
        res.copyFrom = StartAt(in.w, ring.size, res.targetLag);
    } else if (!res.started && refilling_) {
        if (Frames(res.delay) < res.targetLag) {
            std::memset(out, 0, in.dstSize);
            res.muon = true;
            res.ratio = control_.Ratio();
            return res;
        }
        refilling_ = false;
        res.copyFrom = StartAt(in.w, ring.size, res.targetLag);
    } else if (!res.started && in.restarted) {
        // The cycle came a buffer or more late and its sample moved on by the lateness: the
        // audio moves on with it, so the lag stays what it was (no catch-up in the ratio).
        skip = std::floor(in.latenessS * in.sampleRate * control_.Ratio());
    }

    uint32_t lag = Frames(RingDelay(in.w, res.copyFrom, ring.size));
    if (skip > 0) {
        // Never below one buffer's input: a host held up with the cycle wrote less meanwhile.
        const double room = std::max(0.0, lag - control_.Ratio() * dstFrames - kSincTaps);
        const auto frames = static_cast<uint32_t>(std::min(skip, room));
        res.copyFrom = AdvanceReadPosition(res.copyFrom, frames * kFrameBytes, ring.size);
        lag -= frames;
    }
    // The lag at the buffer's due time: a cycle that runs late finds more written.
    const double lateFrames = in.restarted ? 0 : in.latenessS * in.sampleRate;
    const DriftRatio ratio = control_.Next(std::max(0.0, lag - lateFrames));
    res.ratio = ratio.to;
    const uint32_t needed = resampler_.FramesNeeded(dstFrames, ratio.from, ratio.to);
    if (lag < needed) {
        std::memset(out, 0, in.dstSize);
        res.muon = true;
        refilling_ = true;
        res.readPosition = res.copyFrom;
        return res;
    }
    const uint32_t frames =
        resampler_.Render(ring, res.copyFrom, out, dstFrames, ratio.from, ratio.to);
    res.consumed = frames * kFrameBytes;
    res.readPosition = AdvanceReadPosition(res.copyFrom, res.consumed, ring.size);
    return res;
}

} // namespace ob
