#pragma once
// The decisions of one fill cycle as plain functions over values: the delay behind the host's
// writer, the speed band, the source length, the resynchronised read position and the schedule of
// due times. The Win32 side only gathers the values and acts on the results.
#include "obaudio/format_entry.h"

#include <cstdint>
#include <optional>

namespace ob {

// Speed band thresholds, in tenths of a buffer.
inline constexpr uint64_t kFastestAboveTenths = 50;
inline constexpr uint64_t kFasterAboveTenths = 31;
inline constexpr uint64_t kSlowerBelowTenths = 20;

// Bytes from the read position r forward to the write position w around a ring of ringSize
// bytes; 0 when they are equal. Positions are taken modulo the ring; an empty ring gives 0.
uint32_t RingDelay(uint32_t w, uint32_t r, uint32_t ringSize);

// delay * 1000 / avgBytesPerSec, truncating; 0 when the byte rate is 0. Computed in 64 bits so
// that long lags of a large ring do not wrap into short ones; saturates at UINT32_MAX.
uint32_t DelayMs(uint32_t delay, uint32_t avgBytesPerSec);

// One buffer's duration in whole milliseconds: bufferBytes * 1000 / ((channels * bits) / 8) /
// rate, truncating. Nothing when the format has no rate or less than one byte per frame: such a
// format has no speed bands, and the cycle then keeps the speed at 100 percent.
std::optional<uint32_t> BufferMs(const FormatEntry& format);

// The speed in percent for a delay of delayMs: 102 above 5 buffers, 101 above 3.1 buffers,
// 99 below 2 buffers, else 100 (thresholds truncated to whole milliseconds). 100 when the
// buffer duration is unknown.
int32_t SpeedPercent(uint32_t delayMs, std::optional<uint32_t> bufferMs);

// Ring bytes consumed to make dstSize output bytes at percent speed: dstSize + blockAlign * T,
// T = (percent - 100) * frames / 100 truncated toward zero, frames = dstSize / blockAlign.
// Whole frames only; buffers shorter than 50 frames are never stretched. dstSize when the block
// align is 0.
uint32_t SourceLength(uint32_t dstSize, uint32_t blockAlign, int32_t percent);

// How far behind the writer a resynchronised read position lies: one buffer and half a buffer
// rounded down to whole frames.
uint64_t ResyncDistance(uint32_t dstSize, uint32_t blockAlign);

// The read position one and a half buffers behind w, around the ring: (w + ringSize -
// distance) mod ringSize, computed so that it stays inside the ring even when the distance
// exceeds the ring. 0 for an empty ring.
uint32_t ResyncPosition(uint32_t w, uint32_t ringSize, uint32_t dstSize, uint32_t blockAlign);

// A cycle outputs silence ("muon") when the ring holds less than one buffer ahead of it.
inline bool Starved(uint32_t delay, uint32_t dstSize) {
    return delay < dstSize;
}

// What a linked cycle reads and knows before it copies.
struct LinkedCycleInput {
    uint32_t w;
    uint32_t r; // inside the ring
    uint32_t ringSize;
    uint32_t blockAlign;
    uint32_t avgBytesPerSec;
    uint32_t dstSize;
    uint32_t delaySettingMs;
    std::optional<uint32_t> bufferMs;
};

// What it then does: silence (muon), or a copy of srcSize ring bytes from copyFrom at percent.
struct LinkedCycleDecision {
    uint32_t delay;
    uint32_t delayMs;
    bool muon;
    bool resynced; // the read position jumped to copyFrom
    uint32_t copyFrom;
    int32_t percent;
    uint32_t srcSize; // 0 when muon
};

LinkedCycleDecision DecideLinkedCycle(const LinkedCycleInput& in);

// The read position after consuming `consumed` bytes from `from`, around the ring.
uint32_t AdvanceReadPosition(uint32_t from, uint32_t consumed, uint32_t ringSize);

// The schedule after a cycle that waited for `due` and runs at `now`, with buffers of
// avgTimePerFrame units: normally the next due time is due + A; a cycle one whole buffer late
// or more restarts the schedule at now + A, moves the sample time on by the lateness, and flags
// a discontinuity.
struct ScheduleStep {
    double nextDue;
    int64_t sampleTime; // start time of this cycle's sample
    bool discontinuity;
    double lateness; // now - due, for the log
};
ScheduleStep ScheduleCycle(double due, double now, double avgTimePerFrame, int64_t sampleTime);

// A double converted to int64 truncating toward zero; out-of-range values saturate and NaN
// gives 0, where a plain cast would be undefined.
int64_t TruncateToInt64(double value);

// A performance counter reading in 100-ns units: count * 1000 * 10000 / frequency, in double
// precision; 0 when the frequency is not positive.
double CounterToUnits(int64_t count, int64_t frequency);

} // namespace ob
