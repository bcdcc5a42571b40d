/*
 * Reduces a capture to clicks, taken from the left channel, and position jumps, taken from the
 * right. Add must get the buffers in the order they arrived: click and position state carries over
 * from one call to the next, so a click cut by a buffer boundary stays one click. A click is
 * stored when a quiet frame or a silent buffer ends it.
 */
#include "tools/oblatency/capture_scan.h"

#include "tools/oblatency/click_signal.h"

#include <algorithm>
#include <cstdlib>

namespace ob::latency {

void CaptureScanner::EndClick() {
    if (inClick_) {
        // A click of 48 frames is judged by levels_[24]; one longer than kLevelsKept by
        // levels_[128], the middle of what was kept.
        current_.level = levels_[std::min(levelCount_, kLevelsKept) / 2];
        clicks_.push_back(current_);
        inClick_ = false;
    }
}

void CaptureScanner::Add(std::span<const int16_t> samples, double arrivalS) {
    const uint64_t buffer = counts_.buffers++;
    counts_.lastArrivalS = arrivalS;
    const size_t frames = samples.size() / 2;
    // The source's staircase is never 0, and interpolation between levels of at least 1 stays at
    // least 1: a buffer of zeros is silence the reader made.
    const bool silent = std::all_of(samples.begin(), samples.begin() + 2 * frames,
                                    [](int16_t s) { return s == 0; });
    if (silent) {
        EndClick();
        ++(counts_.firstSoundS < 0 ? counts_.silentBeforeSound : counts_.silentAfterSound);
        return;
    }
    if (counts_.firstSoundS < 0) {
        counts_.firstSoundS = arrivalS;
    }
    for (size_t i = 0; i < frames; ++i) {
        const int16_t left = samples[2 * i];
        const int16_t right = samples[2 * i + 1];
        if (right != 0) {
            const uint32_t step = PositionStep(right);
            const uint32_t moved =
                step > lastStep_ ? step - lastStep_ : lastStep_ - step; // the triangle turns
            // From step 100, a move to 102 passes and a move to 103 is a jump. lastStep_ outlives
            // silent buffers, so audio lost across them is counted too.
            if (havePosition_ && moved > kMaxStepsPerFrame) {
                ++counts_.jumps;
            }
            havePosition_ = true;
            lastStep_ = step;
        }
        if (std::abs(int32_t{left}) >= kClickThreshold) {
            if (!inClick_) {
                inClick_ = true;
                // At 48000 Hz, frame 240 is heard 5 ms after the buffer's arrival.
                current_ = HeardClick{buffer, static_cast<uint32_t>(i), 0,
                                      arrivalS + static_cast<double>(i) / sampleRate_};
                levelCount_ = 0;
            }
            if (levelCount_ < kLevelsKept) {
                levels_[levelCount_] = std::abs(int32_t{left});
            }
            ++levelCount_;
        } else {
            EndClick();
        }
    }
}

} // namespace ob::latency
