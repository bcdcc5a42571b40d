#pragma once
// What --stats prints of a route: its packets, the latency it adds, its losses and reopenings.
#include <cstdint>
#include <string>
#include <vector>

namespace ob::route {

class RouteStats {
public:
    // One packet published. wakeToWriteMs: from the wake-up that found it to the write position
    // passing it; stampToWriteMs: from the device's time stamp of its first frame to the same
    // moment (it holds the packet's own duration), below 0 when the device gave no stamp.
    void AddPacket(uint32_t frames, double wakeToWriteMs, double stampToWriteMs);
    // The delays are kept, one per packet, only where they will be printed: a route that runs
    // for days must not grow on its audio thread.
    void KeepDelays(bool keep) { keepDelays_ = keep; }
    void AddGlitch() { ++glitches_; } // a packet the device flagged as a discontinuity
    void AddLoss() { ++losses_; }     // the source went away
    void AddReopen() { ++reopens_; }  // and came back

    uint64_t Packets() const { return packets_; }

    // The report for label; periodMs is the endpoint's packet period (0 when unknown).
    std::string Format(const std::string& label, double periodMs) const;

private:
    uint64_t packets_ = 0;
    uint64_t frames_ = 0;
    uint64_t glitches_ = 0;
    uint64_t losses_ = 0;
    uint64_t reopens_ = 0;
    bool keepDelays_ = false;
    std::vector<double> wakeToWriteMs_;
    std::vector<double> stampToWriteMs_;
};

// The process's CPU time as a share of one core over wallSeconds, as "0.4 % of a core".
std::string FormatCpuShare(double cpuSeconds, double wallSeconds);

} // namespace ob::route
