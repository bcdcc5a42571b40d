#pragma once
// The host side of oblatency: publishes a line with the header's buffer duration set, writes the
// click signal on a thread of its own at the sample rate (drifting as asked), in blocks, and notes
// when each click's first frame became visible to readers.
#include "obaudio/host_publisher.h"
#include "tools/oblatency/click_signal.h"
#include "tools/oblatency/latency_figures.h"

#include <atomic>
#include <thread>
#include <vector>

namespace ob::latency {

struct HostSetup {
    LineIndex line = 0;
    uint32_t sampleRate = 48000;
    int bufferMs = 10;
    double driftPpm = 0;
    double blockMs = 1;
    double seconds = 10; // how long the run is meant to last: sizes the notes
    ClickPlan plan;
};

class ClickHost {
public:
    ClickHost() = default;
    ClickHost(const ClickHost&) = delete;
    ClickHost& operator=(const ClickHost&) = delete;
    ~ClickHost() { Stop(); }

    // Publishes the line (ready flag set) and starts writing.
    host::PublishError Start(const HostSetup& setup);
    // Ends the writing thread and closes the line; the notes stay.
    void Stop();

    // After Stop: the clicks published, in order, and the writing thread's CPU share of a core.
    const std::vector<Publication>& Publications() const { return publications_; }
    double CpuShare() const { return cpuShare_; }

private:
    void Write();

    HostSetup setup_;
    host::HostPublisher line_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<Publication> publications_;
    double cpuShare_ = -1;
};

} // namespace ob::latency
