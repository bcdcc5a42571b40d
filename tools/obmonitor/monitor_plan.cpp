/*
 * Works out one monitor cycle as pure arithmetic: lag, optional jump, then the count of whole
 * buffers, with no state kept between calls.
 */
#include "tools/obmonitor/monitor_plan.h"

namespace ob::tools {

MonitorPlan PlanMonitorCycle(const CycleFields& f, uint32_t readPosition, uint32_t bufferBytes,
                             uint32_t resyncOverBytes) {
    MonitorPlan p;
    const uint32_t w = f.writePosition;
    const uint32_t r = readPosition;
    // Past the ring's end: size 1000, read 900, write 100 gives 1000 - 900 + 100 = 200. Equal
    // positions mean 0.
    p.delay = w >= r ? w - r : f.ringSize - r + w;
    p.delayMs = static_cast<uint32_t>(uint64_t{p.delay} * 1000 / f.avgBytesPerSec);
    p.readPosition = r;
    uint32_t available = p.delay;
    if (p.delay > resyncOverBytes) {
        // The ring holds at least this distance (checked with the fields).
        const uint64_t behind = MinimumRingBytes(bufferBytes, f.blockAlign);
        p.resync = true;
        // Adding ringSize first keeps the unsigned subtraction from going below zero: 100 + 1000 -
        // 300 gives 800.
        p.readPosition = static_cast<uint32_t>((uint64_t{w} + f.ringSize - behind) % f.ringSize);
        available = static_cast<uint32_t>(behind);
    }
    p.buffers = bufferBytes == 0 ? 0 : available / bufferBytes;
    return p;
}

} // namespace ob::tools
