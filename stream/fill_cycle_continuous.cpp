// The fill cycle's linked copy in the continuous drift correction: the header's fields go to the
// continuous copy, and its result into the cycle's record and the read position.
#include "stream/fill_cycle.h"

#include <cmath>

namespace ob {

void FillCycle::RunContinuous(const FormatEntry& current, const CycleFields& fields, BYTE* buffer,
                              bool restarted, CycleRecord& rec) {
    // The ring view's size is the header's ring size, checked to lie within the mapped length.
    const RingView ring{link_.Ring(), fields.ringSize, fields.blockAlign, fields.avgBytesPerSec};
    const ContinuousInput in{
        fields.writePosition, rec.r,         fields.avgBytesPerSec, current.sampleRate, rec.dstSize,
        current.delayMs,      rec.now / 1e7, rec.lateness / 1e7,    restarted};
    const ContinuousResult res = continuous_.Run(in, ring, buffer);
    rec.delay = res.delay;
    rec.delayMs = res.delayMs;
    rec.muon = res.muon;
    rec.resynced = res.resynced;
    rec.srcSize = res.consumed;
    rec.copied = !res.muon;
    rec.continuous = true;
    rec.ratio = res.ratio;
    rec.targetLagFrames = res.targetLag;
    // The log's percent: the ratio to the nearest percent.
    rec.percent = static_cast<int32_t>(std::lround(res.ratio * 100));
    link_.SetReadPosition(res.readPosition);
}

} // namespace ob
