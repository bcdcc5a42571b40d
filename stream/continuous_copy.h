#pragma once
// The linked part of a fill cycle in the continuous drift correction, over values and the ring:
// where the read position starts, when it jumps, when the cycle is silent, and the resampled
// copy at the control loop's ratio. The fill cycle hands it what it read of the header and acts
// on the result as it does on the stepped copy's.
#include "stream/drift_control.h"
#include "stream/sinc_resampler.h"
#include "stream/stretch_copy.h"

#include <cstdint>

namespace ob {

// The iDriftCorrection setting: 1 selects the continuous mode, any other value the stepped copy.
inline constexpr int32_t kContinuousDriftCorrection = 1;
inline bool ContinuousModeSelected(int32_t setting) {
    return setting == kContinuousDriftCorrection;
}

// Whether a stream of this layout can be resampled: 16-bit stereo, the offered formats' layout.
// Frames of any other layout are copied by the stepped copy.
bool ContinuousLayout(uint32_t channels, uint32_t bitsPerSample, uint32_t blockAlign);

struct ContinuousInput {
    uint32_t w;              // the header's write position
    uint32_t r;              // the read position, inside the ring
    uint32_t avgBytesPerSec; // the header's
    uint32_t sampleRate;     // the stream's
    uint32_t dstSize;        // one buffer's bytes
    uint32_t delaySettingMs;
    double nowS;      // the cycle's clock reading
    double latenessS; // how long after its due time the cycle runs
    bool restarted;   // the cycle was a buffer late or more and restarted the schedule
};

struct ContinuousResult {
    uint32_t delay;   // bytes from r to w, as the cycle found them
    uint32_t delayMs; // of that delay
    bool muon;        // silence: the ring holds too little
    bool resynced;    // the lag passed the delay setting: the read position jumped to the target
    bool started;     // first cycle after a link: the read position was set to the target
    uint32_t copyFrom;
    uint32_t consumed; // ring bytes read into the resampler
    uint32_t readPosition;
    double ratio;     // at the buffer's end
    double targetLag; // frames
};

class ContinuousCopy {
public:
    // Makes room for buffers of up to bufferBytes, at thread start; false when the memory
    // cannot be had, and the stepped copy is then used for the run.
    bool Prepare(uint32_t bufferBytes);
    // The next linked cycle starts anew: after a let-go, a link, or a format change.
    void Restart() { started_ = false; }

    // One linked cycle: fills dstSize bytes of out (silence when muon) from the ring.
    ContinuousResult Run(const ContinuousInput& in, const RingView& ring, uint8_t* out);

    const DriftControl& Control() const { return control_; }

private:
    uint32_t StartAt(uint32_t w, uint32_t ringSize, double lagFrames);

    SincResampler resampler_;
    DriftControl control_;
    bool started_ = false;
    bool refilling_ = false; // ran dry: silent until the ring holds the target lag again
    uint32_t lastW_ = 0;
    uint64_t hostFrames_ = 0;
    uint32_t rate_ = 0;
    uint32_t dstSize_ = 0;
};

} // namespace ob
