#include "tools/oblatency/capture_scan.h"

#include "stream/cycle_math.h"
#include "stream/stretch_copy.h"
#include "tools/oblatency/click_signal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace ob::latency;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBufferFrames = 240; // 5 ms
constexpr double kBufferS = 0.005;

// A reader of the host's signal as the fill cycle reads it: whole buffers from a ring holding
// the signal from frame 0, copied at a speed with the module's own stretch copy, handed to the
// scanner one buffer per 5 ms. Silent buffers and jumps are made on request.
class Reader {
public:
    explicit Reader(const ClickPlan& plan, uint32_t seconds) : scanner_(kRate) {
        const uint32_t frames = seconds * kRate;
        ring_.resize(size_t{frames} * 4);
        std::vector<int16_t> samples(size_t{frames} * 2);
        FillSignal(plan, 0, frames, samples.data());
        std::memcpy(ring_.data(), samples.data(), ring_.size());
    }

    void Copy(int32_t percent) {
        const uint32_t dst = kBufferFrames * 4;
        const uint32_t src = ob::SourceLength(dst, 4, percent);
        std::vector<int16_t> out(kBufferFrames * 2);
        const ob::RingView view{ring_.data(), static_cast<uint32_t>(ring_.size()), 4, kRate * 4};
        ob::StretchCopy(view, scratch_, reinterpret_cast<uint8_t*>(out.data()), dst, readPos_, src);
        readPos_ += src;
        Deliver(out);
    }
    void Silence() { Deliver(std::vector<int16_t>(kBufferFrames * 2, 0)); }
    void Skip(uint32_t frames) { readPos_ += frames * 4; }
    uint32_t ReadFrame() const { return readPos_ / 4; }

    const CaptureScanner& Scanner() const { return scanner_; }

private:
    void Deliver(const std::vector<int16_t>& out) {
        scanner_.Add(out, static_cast<double>(buffers_++) * kBufferS);
    }

    std::vector<uint8_t> ring_;
    ob::ScratchBuffer scratch_;
    uint32_t readPos_ = 0;
    uint64_t buffers_ = 0;
    CaptureScanner scanner_;
};

// At 100 percent every output frame is its source frame: each click is heard exactly when its
// first frame is played, wherever it falls in a buffer (also in the last frame of one, so that it
// spans two), with its own code.
TEST(CaptureScan, HearsEveryClickAtItsFrameAtFullSpeed) {
    ClickPlan plan = MakeClickPlan(kRate, 20);
    plan.intervalFrames = 1001; // falls on every offset of a 240-frame buffer in turn
    Reader reader(plan, 2);
    for (int i = 0; i < 300; ++i) {
        reader.Copy(100);
    }
    const auto& clicks = reader.Scanner().Clicks();
    ASSERT_EQ(clicks.size(), 300 * kBufferFrames / plan.intervalFrames);
    bool spanned = false;
    for (size_t i = 0; i < clicks.size(); ++i) {
        const uint64_t start = plan.StartFrame(i);
        EXPECT_EQ(clicks[i].buffer, start / kBufferFrames) << i;
        EXPECT_EQ(clicks[i].offsetFrames, start % kBufferFrames) << i;
        EXPECT_NEAR(clicks[i].heardS, static_cast<double>(start) / kRate, 1e-9) << i;
        EXPECT_EQ(ClickCode(clicks[i].level), i % kClickCodes) << i;
        spanned = spanned || clicks[i].offsetFrames + plan.clickFrames > kBufferFrames;
    }
    EXPECT_TRUE(spanned);
    EXPECT_EQ(reader.Scanner().Counts().jumps, 0u);
    EXPECT_EQ(reader.Scanner().Counts().silentAfterSound, 0u);
    EXPECT_DOUBLE_EQ(reader.Scanner().Counts().firstSoundS, 0.0);
}

// Stretched and compressed buffers keep every click readable and the staircase steady; a silent
// buffer counts as one, with no jump after it; a skip of the read position is one jump.
TEST(CaptureScan, CountsSilenceAndJumpsThroughTheStretchCopy) {
    const ClickPlan plan = MakeClickPlan(kRate, 50);
    Reader reader(plan, 4);
    reader.Silence(); // before the link
    reader.Silence();
    const int32_t speeds[] = {99, 100, 101, 102};
    for (int i = 0; i < 200; ++i) {
        reader.Copy(speeds[i % 4]);
    }
    EXPECT_EQ(reader.Scanner().Counts().jumps, 0u);
    reader.Silence(); // a muon buffer
    for (int i = 0; i < 100; ++i) {
        reader.Copy(speeds[i % 4]);
    }
    EXPECT_EQ(reader.Scanner().Counts().jumps, 0u);
    // A resync that lands between two clicks.
    const uint32_t before = reader.ReadFrame();
    const uint64_t landing =
        (before + 4800) / plan.intervalFrames * plan.intervalFrames + plan.intervalFrames / 2;
    const auto skipped = static_cast<uint32_t>(landing - before);
    reader.Skip(skipped);
    for (int i = 0; i < 100; ++i) {
        reader.Copy(100);
    }
    const ScanCounts& c = reader.Scanner().Counts();
    EXPECT_EQ(c.silentBeforeSound, 2u);
    EXPECT_EQ(c.silentAfterSound, 1u);
    EXPECT_EQ(c.jumps, 1u);
    EXPECT_DOUBLE_EQ(c.firstSoundS, 2 * kBufferS);
    EXPECT_EQ(c.buffers, 403u);

    // Every click the copy passed over is heard in order with its own code, except those the skip
    // jumped over.
    const auto& clicks = reader.Scanner().Clicks();
    uint64_t expected = 0;
    for (const HeardClick& h : clicks) {
        while (plan.StartFrame(expected) >= before && plan.StartFrame(expected) < landing) {
            ++expected;
        }
        ASSERT_EQ(ClickCode(h.level), expected % kClickCodes) << expected;
        ++expected;
    }
    EXPECT_GE(skipped, 4800u);
    // All heard, but for one the run may end in.
    EXPECT_LE(plan.FirstClickFrom(reader.ReadFrame()) - expected, 1u);
    EXPECT_GT(expected, 20u);
}

// A silent buffer ends a click that runs into it; a click ends at its first frame below the
// threshold.
TEST(CaptureScan, SilenceEndsAClick) {
    CaptureScanner scanner(kRate);
    std::vector<int16_t> end(8, 0);
    for (int f = 0; f < 4; ++f) {
        end[2 * f] = f >= 2 ? ClickLevel(5) : 0;
        end[2 * f + 1] = 9;
    }
    scanner.Add(end, 1.0);
    scanner.Add(std::vector<int16_t>(8, 0), 1.1);
    std::vector<int16_t> whole(8, 9);
    whole[0] = whole[2] = ClickLevel(6);
    whole[4] = whole[6] = 0;
    scanner.Add(whole, 1.2);
    ASSERT_EQ(scanner.Clicks().size(), 2u);
    EXPECT_EQ(scanner.Clicks()[0].offsetFrames, 2u);
    EXPECT_DOUBLE_EQ(scanner.Clicks()[0].heardS, 1.0 + 2.0 / kRate);
    EXPECT_EQ(ClickCode(scanner.Clicks()[1].level), 6u);
    EXPECT_DOUBLE_EQ(scanner.Clicks()[1].heardS, 1.2);
    EXPECT_EQ(scanner.Counts().silentAfterSound, 1u);
}

} // namespace
