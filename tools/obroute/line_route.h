#pragma once
// One route on its own thread: it publishes its line, opens its source, and publishes what the
// source gives until it is told to stop, the source ends or it cannot start.
#include "obaudio/host_publisher.h"
#include "obaudio/win/handle.h"
#include "tools/obroute/route_options.h"
#include "tools/obroute/route_stats.h"

#include <windows.h>

#include <string>

namespace ob::route {

// Every route's line: 16-bit stereo, the module's default buffer duration and delay limit, and
// a ring of a second, ten times the delay limit, so a late reader and a long packet both fit.
inline constexpr uint32_t kLineBufferMs = 10;
inline constexpr uint32_t kLineDelayMs = 100;
inline constexpr uint32_t kLineRingMs = 1000;

class LineRoute {
public:
    LineRoute(const RouteSpec& spec, HANDLE stop);
    LineRoute(const LineRoute&) = delete;
    LineRoute& operator=(const LineRoute&) = delete;
    virtual ~LineRoute() = default;

    // Starts the thread and waits until the route runs or has failed; false with the reason.
    bool Start(std::string& error);
    // Waits for the thread's end (after the stop event is set, or the source ended).
    void Join();
    HANDLE Thread() const { return thread_.Get(); }

    const RouteSpec& Spec() const { return spec_; }
    std::string Label() const { return RouteLabel(spec_); }
    virtual std::string StatsText() const = 0;
    // Whether StatsText will be asked for (--stats); set before Start.
    void KeepStats(bool keep) { stats_.KeepDelays(keep); }
    // The CPU time the route's thread took, once it has ended; below 0 when unknown.
    double CpuSeconds() const { return cpuSeconds_; }

protected:
    // Runs on the route's thread: Open, then Started(true) and Pump, or Started(false) with
    // an error.
    virtual bool Open(std::string& error) = 0;
    virtual void Pump() = 0;

    // Publishes the line; false with the publisher's reason.
    bool PublishLine(std::string& error);
    bool Stopping() const { return WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0; }
    HANDLE StopEvent() const { return stop_; }

    RouteSpec spec_;
    host::HostPublisher line_;
    RouteStats stats_;

private:
    static DWORD WINAPI ThreadMain(void* self);
    void Body();

    HANDLE stop_;
    win::OwnedHandle thread_;
    win::OwnedHandle started_;
    bool ok_ = false;
    double cpuSeconds_ = -1;
    std::string error_;
};

} // namespace ob::route
