#pragma once
// What one monitor cycle does with the fields it read: how far it lags, whether it jumps, and how
// many whole buffers it copies. The monitor drains every whole buffer behind the write position,
// so its own timer cannot make it fall behind and skip audio.
#include "host_link/header_checks.h"

#include <cstdint>

namespace ob::tools {

struct MonitorPlan {
    uint32_t delay = 0;        // bytes from the read position forward to the write position
    uint32_t delayMs = 0;      // of the delay before any jump
    bool resync = false;       // the read position jumps to one and a half buffers behind
    uint32_t readPosition = 0; // where copying starts
    uint32_t buffers = 0;      // whole buffers to copy from readPosition
};

// Fields must have passed CycleFieldsUsable. A delay over resyncOverBytes jumps.
MonitorPlan PlanMonitorCycle(const CycleFields& fields, uint32_t readPosition, uint32_t bufferBytes,
                             uint32_t resyncOverBytes);

} // namespace ob::tools
