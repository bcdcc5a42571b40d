#pragma once
// The latency host's test signal, 16-bit stereo. The left channel carries short clicks at a fixed
// interval, each a plateau whose level names it (its index modulo kClickCodes), so that a capture
// can tell which click it heard. The right channel carries the source position as a triangle
// staircase that is never zero, so that a capture can tell silence the reader inserted (a buffer
// of zeros) from audio it skipped or repeated (the staircase jumps). The reader's linear
// interpolation keeps both readable: it leaves a plateau's inner frames exactly as they were and
// moves the staircase by at most one step per frame.
#include <cstdint>
#include <optional>

namespace ob::latency {

inline constexpr uint32_t kClickCodes = 64;
inline constexpr int32_t kClickBaseLevel = 8192;
inline constexpr int32_t kClickLevelStep = 256;
// Half the lowest click level: an edge frame that interpolation made lower still counts when it
// is at least half in the click.
inline constexpr int32_t kClickThreshold = kClickBaseLevel / 2;
// A click lasts 1 ms, and at least this many frames so that it has inner frames at any rate.
inline constexpr uint32_t kMinClickFrames = 5;

// The staircase climbs one step every kPositionStepFrames frames from level 1 to 32767 and back
// down (period 2 x 16383 steps: 43.7 s at 48 kHz, longer than any ring).
inline constexpr uint32_t kPositionStepFrames = 64;
inline constexpr uint32_t kPositionTopStep = 16383;

// The plateau of click `index`.
int16_t ClickLevel(uint64_t index);
// The code (index modulo kClickCodes) a plateau level names; nothing when it lies off the grid.
std::optional<uint32_t> ClickCode(int32_t level);
// The staircase at a source frame, 1 to 32767.
int16_t PositionLevel(uint64_t frame);
// The staircase step a (possibly interpolated) level stands for.
uint32_t PositionStep(int16_t level);

// When the clicks come: click i starts at frame (i + 1) x interval.
struct ClickPlan {
    uint32_t sampleRate = 48000;
    uint64_t intervalFrames = 12000;
    uint32_t clickFrames = 48;

    uint64_t StartFrame(uint64_t index) const { return (index + 1) * intervalFrames; }
    // The first click that starts at or after `frame`.
    uint64_t FirstClickFrom(uint64_t frame) const;
};

// Clicks intervalMs apart (at least one click length apart), 1 ms long.
ClickPlan MakeClickPlan(uint32_t sampleRate, double intervalMs);

// Frames [first, first + count) of the signal, interleaved left and right.
void FillSignal(const ClickPlan& plan, uint64_t first, uint32_t count, int16_t* out);

} // namespace ob::latency
