/*
 * Computes the test signal from the plan and the frame number alone, with no state between calls,
 * so blocks of any size join without a seam. ClickLevel and PositionLevel turn a click's index and
 * a frame's position into sample values; ClickCode and PositionStep read them back from a capture.
 */
#include "tools/oblatency/click_signal.h"

#include <algorithm>
#include <cmath>

namespace ob::latency {

int16_t ClickLevel(uint64_t index) {
    return static_cast<int16_t>(kClickBaseLevel +
                                kClickLevelStep * static_cast<int32_t>(index % kClickCodes));
}

std::optional<uint32_t> ClickCode(int32_t level) {
    const int32_t above = level - kClickBaseLevel;
    // A quarter step either side of a grid level; an inner frame is exact, so anything further
    // off is no click of ours.
    const int32_t code = (above + kClickLevelStep / 2) / kClickLevelStep;
    // Level 8700 is 508 above the base and 4 short of code 2, so it is taken. Level 8300 is 108
    // above code 0, beyond the 64 allowed, and is refused.
    if (code < 0 || code >= static_cast<int32_t>(kClickCodes) ||
        std::abs(above - code * kClickLevelStep) > kClickLevelStep / 4) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(code);
}

int16_t PositionLevel(uint64_t frame) {
    const uint64_t period = 2 * uint64_t{kPositionTopStep};
    const auto s = static_cast<uint32_t>((frame / kPositionStepFrames) % period);
    // Step 16384 of the period is one past the top: 32766 - 16384 = 16382, on the way down.
    const uint32_t step = s <= kPositionTopStep ? s : static_cast<uint32_t>(period) - s;
    return static_cast<int16_t>(1 + 2 * step);
}

uint32_t PositionStep(int16_t level) {
    return level <= 1 ? 0 : static_cast<uint32_t>(level - 1) / 2;
}

uint64_t ClickPlan::FirstClickFrom(uint64_t frame) const {
    if (frame <= intervalFrames) {
        return 0;
    }
    // With an interval of 12000, frame 24000 gives click 1, which starts there, and frame 24001
    // gives click 2.
    return (frame - 1) / intervalFrames; // the smallest i with (i + 1) * interval >= frame
}

ClickPlan MakeClickPlan(uint32_t sampleRate, double intervalMs) {
    ClickPlan plan;
    plan.sampleRate = sampleRate;
    plan.clickFrames = std::max(kMinClickFrames, sampleRate / 1000);
    const auto interval = static_cast<uint64_t>(std::llround(intervalMs * sampleRate / 1000.0));
    // Leaves at least a click's length of quiet between clicks, without which the scanner would
    // hear them as one.
    plan.intervalFrames = std::max<uint64_t>(interval, 2 * uint64_t{plan.clickFrames});
    return plan;
}

void FillSignal(const ClickPlan& plan, uint64_t first, uint32_t count, int16_t* out) {
    uint64_t click = plan.FirstClickFrom(first);
    // A click that started before `first` may still run into this block.
    if (click > 0 && plan.StartFrame(click - 1) + plan.clickFrames > first) {
        --click;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t frame = first + i;
        while (plan.StartFrame(click) + plan.clickFrames <= frame) {
            ++click;
        }
        const bool inClick = frame >= plan.StartFrame(click);
        out[2 * i] = inClick ? ClickLevel(click) : int16_t{0};
        out[2 * i + 1] = PositionLevel(frame);
    }
}

} // namespace ob::latency
