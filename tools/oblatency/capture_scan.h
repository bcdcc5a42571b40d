#pragma once
// What a capture made of the latency host's signal, buffer by buffer as the buffers reached the
// sample grabber: the clicks it heard and when, the silent buffers the reader inserted, and the
// jumps of the source position (audio skipped or repeated: a resync).
#include <cstdint>
#include <span>
#include <vector>

namespace ob::latency {

struct HeardClick {
    uint64_t buffer;       // the buffer its first frame is in, counted from 0
    uint32_t offsetFrames; // where in that buffer
    int32_t level;         // its plateau (the level of its middle frame)
    double heardS;         // the buffer's arrival plus the offset at the sample rate
};

struct ScanCounts {
    uint64_t buffers = 0;
    uint64_t silentBeforeSound = 0; // before the first buffer that held the host's signal
    uint64_t silentAfterSound = 0;  // silent buffers after it: muon buffers, or a let-go
    uint64_t jumps = 0;             // the source position skipped or went back
    double firstSoundS = -1;        // arrival of the first buffer with the signal; -1: none
    double lastArrivalS = -1;
};

class CaptureScanner {
public:
    explicit CaptureScanner(uint32_t sampleRate) : sampleRate_(sampleRate) {}

    // One buffer of interleaved 16-bit stereo frames and the time it arrived (seconds on the
    // host's clock). A trailing half frame is ignored.
    void Add(std::span<const int16_t> samples, double arrivalS);

    const std::vector<HeardClick>& Clicks() const { return clicks_; }
    const ScanCounts& Counts() const { return counts_; }

private:
    void EndClick();

    uint32_t sampleRate_;
    ScanCounts counts_;
    std::vector<HeardClick> clicks_;
    bool inClick_ = false;
    HeardClick current_{};
    // The click's levels so far: its middle frame is its plateau. The highest would be an edge
    // where a band-limited reader rings above the plateau.
    static constexpr size_t kLevelsKept = 256;
    int32_t levels_[kLevelsKept] = {};
    size_t levelCount_ = 0;
    bool havePosition_ = false;
    uint32_t lastStep_ = 0;
};

// Steps the staircase may move between two frames that follow each other in the source: one at
// the most, and one more for an interpolated edge.
inline constexpr uint32_t kMaxStepsPerFrame = 2;

} // namespace ob::latency
