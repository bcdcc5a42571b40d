#pragma once
// The timer a streaming thread waits on for its due times. Opened when the thread starts and
// closed when it ends: a high-resolution waitable timer where the system has one (Windows 10
// version 1803 and later), else a plain waitable timer with the timer resolution raised to 1 ms
// for the thread's life, else Sleep at that resolution.
#include "obaudio/win/handle.h"

#include <windows.h>

#include <cstdint>

namespace ob {

enum class WaitMode : int32_t {
    Closed,
    HighResolutionTimer,
    RaisedResolutionTimer,
    RaisedResolutionSleep,
};

// "high-resolution timer", "timer at 1 ms resolution", "Sleep at 1 ms resolution", "closed".
const char* WaitModeName(WaitMode mode);

// The system calls the timer is opened with; tests replace them to refuse the high-resolution
// flag or to count the resolution requests.
struct TimerCalls {
    HANDLE(WINAPI* createTimer)(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD, DWORD);
    UINT(WINAPI* beginPeriod)(UINT);
    UINT(WINAPI* endPeriod)(UINT);
};
TimerCalls SystemTimerCalls();

// Not in every SDK's headers.
inline constexpr DWORD kCreateWaitableTimerHighResolution = 0x00000002;

class PaceTimer {
public:
    PaceTimer() = default;
    PaceTimer(const PaceTimer&) = delete;
    PaceTimer& operator=(const PaceTimer&) = delete;
    ~PaceTimer() { Close(); }

    // Closes what is open, then opens the best way of waiting that the calls allow.
    void Open(const TimerCalls& calls);
    // Closes the timer and gives the raised resolution back.
    void Close();
    WaitMode Mode() const { return mode_; }

    struct Waited {
        double units;   // how long it took on the performance counter, 100-ns units
        bool requested; // `request` ended it
    };
    // Waits about `units` (100-ns units), less when `request` (may be null) is signaled first.
    Waited Wait(double units, HANDLE request);

private:
    // A timeBeginPeriod(1) that is matched by timeEndPeriod(1) when released.
    class RaisedResolution {
    public:
        RaisedResolution() = default;
        RaisedResolution(const RaisedResolution&) = delete;
        RaisedResolution& operator=(const RaisedResolution&) = delete;
        ~RaisedResolution() { Release(); }
        void Raise(const TimerCalls& calls);
        void Release();

    private:
        UINT(WINAPI* endPeriod_)(UINT) = nullptr;
    };

    // False when the timer cannot be set or waited on; `requested` tells whether the request
    // ended the wait.
    bool WaitOnTimer(double units, HANDLE request, bool& requested);

    WaitMode mode_ = WaitMode::Closed;
    win::OwnedHandle timer_;
    RaisedResolution resolution_;
    int64_t frequency_ = 0;
};

} // namespace ob
