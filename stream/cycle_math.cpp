/*
 * Turns the positions, format and clock readings of one fill cycle into decisions, with no state
 * kept between calls. DecideLinkedCycle chains the helpers: the ring delay becomes milliseconds,
 * which select either a jump of the read position or a speed, and the speed gives the source
 * length. The caller copies and then passes the consumed bytes to AdvanceReadPosition for the next
 * cycle's start. ScheduleCycle works apart from the ring, on times alone.
 */
#include "stream/cycle_math.h"

#include <cmath>
#include <limits>

namespace ob {

uint32_t RingDelay(uint32_t w, uint32_t r, uint32_t ringSize) {
    if (ringSize == 0) {
        return 0;
    }
    w %= ringSize;
    r %= ringSize;
    // Subtracting before adding keeps the wrapped case within 32 bits: w = 100, r = 900 in a ring
    // of 1000 gives 100 + 100 = 200. A completely full ring has equal positions and so counts as
    // empty.
    return w >= r ? w - r : ringSize - r + w;
}

uint32_t DelayMs(uint32_t delay, uint32_t avgBytesPerSec) {
    if (avgBytesPerSec == 0) {
        return 0;
    }
    const uint64_t ms = uint64_t{delay} * 1000u / avgBytesPerSec;
    return ms > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                     : static_cast<uint32_t>(ms);
}

std::optional<uint32_t> BufferMs(const FormatEntry& format) {
    // 16-bit stereo gives 4 bytes, so 1920 bytes at 48000 Hz last 10 ms.
    const uint64_t bytesPerFrame = uint64_t{format.channels} * format.bitsPerSample / 8u;
    if (format.sampleRate == 0 || bytesPerFrame == 0) {
        return std::nullopt;
    }
    // 64-bit: a buffer of several seconds at a high rate would wrap bufferBytes * 1000 in 32.
    const uint64_t ms = uint64_t{format.bufferBytes} * 1000u / bytesPerFrame / format.sampleRate;
    return ms > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                     : static_cast<uint32_t>(ms);
}

int32_t SpeedPercent(uint32_t delayMs, std::optional<uint32_t> bufferMs) {
    if (!bufferMs) {
        return 100;
    }
    const uint64_t bms = *bufferMs;
    const uint64_t d = delayMs;
    // The highest band must be tested first, since its delays also pass the next test. For a 10 ms
    // buffer the limits are 50, 31 and 20 ms, all strict: exactly 50 gives 101, exactly 20 gives
    // 100.
    if (d > bms * kFastestAboveTenths / 10) {
        return 102;
    }
    if (d > bms * kFasterAboveTenths / 10) {
        return 101;
    }
    if (d < bms * kSlowerBelowTenths / 10) {
        return 99;
    }
    return 100;
}

uint32_t SourceLength(uint32_t dstSize, uint32_t blockAlign, int32_t percent) {
    if (blockAlign == 0) {
        return dstSize;
    }
    const int64_t frames = dstSize / blockAlign;
    // 480 frames at 101 percent give 4.8, cut to 4 extra frames; at 99 percent, 4 fewer.
    const auto t = static_cast<int64_t>(static_cast<double>((percent - 100) * frames) / 100.0);
    const int64_t src = int64_t{dstSize} + int64_t{blockAlign} * t;
    // Only a percent far outside 99..102 could leave the 32-bit range; clamp rather than wrap.
    if (src < 0) {
        return 0;
    }
    return src > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                      : static_cast<uint32_t>(src);
}

uint64_t ResyncDistance(uint32_t dstSize, uint32_t blockAlign) {
    const uint64_t halfFrames = blockAlign == 0 ? 0 : (dstSize / blockAlign) / 2;
    return uint64_t{blockAlign} * halfFrames + dstSize;
}

uint32_t ResyncPosition(uint32_t w, uint32_t ringSize, uint32_t dstSize, uint32_t blockAlign) {
    if (ringSize == 0) {
        return 0;
    }
    // Distance taken modulo the ring first, so no step can wrap the 32-bit range.
    const uint64_t distance = ResyncDistance(dstSize, blockAlign) % ringSize;
    // Adding the ring size before subtracting keeps the unsigned value from going below zero.
    return static_cast<uint32_t>((uint64_t{w % ringSize} + ringSize - distance) % ringSize);
}

uint32_t AdvanceReadPosition(uint32_t from, uint32_t consumed, uint32_t ringSize) {
    if (ringSize == 0) {
        return 0;
    }
    return static_cast<uint32_t>((uint64_t{from} + consumed) % ringSize);
}

LinkedCycleDecision DecideLinkedCycle(const LinkedCycleInput& in) {
    LinkedCycleDecision d{};
    d.percent = 100;
    d.copyFrom = in.r;
    d.delay = RingDelay(in.w, in.r, in.ringSize);
    d.delayMs = DelayMs(d.delay, in.avgBytesPerSec);
    // Starvation is decided first, so a silent cycle leaves copyFrom at r and srcSize at 0.
    if (Starved(d.delay, in.dstSize)) {
        d.muon = true;
        return d;
    }
    if (d.delayMs > in.delaySettingMs) {
        d.resynced = true;
        // The jump itself removes the lag, so the speed stays at 100; delay still reports the
        // distance before it.
        d.copyFrom = ResyncPosition(in.w, in.ringSize, in.dstSize, in.blockAlign);
    } else {
        d.percent = SpeedPercent(d.delayMs, in.bufferMs);
    }
    d.srcSize = SourceLength(in.dstSize, in.blockAlign, d.percent);
    return d;
}

ScheduleStep ScheduleCycle(double due, double now, double avgTimePerFrame, int64_t sampleTime) {
    ScheduleStep s{};
    s.nextDue = due + avgTimePerFrame;
    s.sampleTime = sampleTime;
    s.lateness = now - due;
    // Written as a negation so that a NaN time also restarts the schedule. With due 1000, a buffer
    // of 100 and now 1250, the next due time is 1350 and the sample time moves on by 250.
    if (!(now < due + avgTimePerFrame)) {
        s.nextDue = now + avgTimePerFrame;
        s.sampleTime =
            sampleTime + TruncateToInt64((avgTimePerFrame + now) - (avgTimePerFrame + due));
        s.discontinuity = true;
    }
    return s;
}

int64_t TruncateToInt64(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (value <= -kLimit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(value);
}

double CounterToUnits(int64_t count, int64_t frequency) {
    if (frequency <= 0) {
        return 0.0;
    }
    // Converting before multiplying avoids 64-bit integer overflow at large counts.
    return static_cast<double>(count) * 1000.0 * 10000.0 / static_cast<double>(frequency);
}

} // namespace ob
