#include "tools/oblatency/click_signal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace ob::latency;

TEST(ClickSignal, LevelsNameTheirClicks) {
    for (uint64_t index : {0ull, 1ull, 37ull, 63ull, 64ull, 1000ull}) {
        const auto code = ClickCode(ClickLevel(index));
        ASSERT_TRUE(code.has_value()) << index;
        EXPECT_EQ(*code, index % kClickCodes) << index;
    }
    // Edges that interpolation lowered, and levels beyond the grid, name no click.
    for (int32_t level : {0, kClickThreshold, kClickBaseLevel - 100, kClickBaseLevel + 100,
                          kClickBaseLevel + int32_t{kClickCodes} * kClickLevelStep, 32767}) {
        EXPECT_FALSE(ClickCode(level).has_value()) << level;
    }
    EXPECT_LE(ClickLevel(kClickCodes - 1), 32767);
}

TEST(ClickSignal, StaircaseIsNeverZeroAndMovesOneStepAtMost) {
    const uint64_t period = 2ull * kPositionTopStep * kPositionStepFrames;
    int16_t previous = PositionLevel(0);
    EXPECT_EQ(previous, 1);
    // Over a whole period and into the next: the apex and the turn at the bottom.
    for (uint64_t frame = 1; frame < period + 3 * kPositionStepFrames; ++frame) {
        const int16_t level = PositionLevel(frame);
        ASSERT_GE(level, 1) << frame;
        ASSERT_LE(std::abs(int32_t{level} - previous), 2) << frame;
        previous = level;
    }
    EXPECT_EQ(PositionLevel(uint64_t{kPositionTopStep} * kPositionStepFrames), 32767);
    EXPECT_EQ(PositionStep(PositionLevel(5 * kPositionStepFrames)), 5u);
    EXPECT_EQ(PositionStep(4), 1u); // between steps 1 and 2: the lower one
}

TEST(ClickSignal, PlanSpacesClicksAndClampsShortIntervals) {
    const ClickPlan plan = MakeClickPlan(48000, 250);
    EXPECT_EQ(plan.clickFrames, 48u);
    EXPECT_EQ(plan.intervalFrames, 12000u);
    EXPECT_EQ(plan.StartFrame(0), 12000u);
    EXPECT_EQ(plan.FirstClickFrom(0), 0u);
    EXPECT_EQ(plan.FirstClickFrom(12000), 0u);
    EXPECT_EQ(plan.FirstClickFrom(12001), 1u);
    EXPECT_EQ(plan.FirstClickFrom(24000), 1u);
    EXPECT_EQ(MakeClickPlan(8000, 250).clickFrames, kMinClickFrames + 3); // 8 frames: 1 ms
    EXPECT_EQ(MakeClickPlan(8000, 0.1).intervalFrames, 16u);              // two click lengths
}

// Filling in blocks of any size gives the same signal as one fill, also for a click that spans
// two blocks: the host writes in such pieces.
TEST(ClickSignal, BlocksJoinIntoTheWholeSignal) {
    const ClickPlan plan = MakeClickPlan(48000, 20); // 960 frames apart
    const uint32_t total = 5000;
    std::vector<int16_t> whole(2 * total);
    FillSignal(plan, 0, total, whole.data());
    for (uint32_t block : {1u, 7u, 48u, 100u, 959u}) {
        std::vector<int16_t> pieces(2 * total);
        for (uint32_t at = 0; at < total; at += block) {
            FillSignal(plan, at, std::min(block, total - at), pieces.data() + 2 * at);
        }
        EXPECT_EQ(pieces, whole) << block;
    }
    // Click 0 occupies frames 960 to 1007 with its level, and nothing else on the left.
    for (uint32_t f = 0; f < 1920; ++f) {
        const bool in = f >= 960 && f < 960 + plan.clickFrames;
        EXPECT_EQ(whole[2 * f], in ? ClickLevel(0) : 0) << f;
    }
    EXPECT_EQ(whole[2 * 1920], ClickLevel(1));
}

} // namespace
