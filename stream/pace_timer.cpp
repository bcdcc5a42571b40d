/*
 * Waits for a given time and reports how long the wait took. Open tries a high-resolution timer
 * first, then a plain timer under a raised resolution, and leaves Sleep as the last resort. Wait
 * uses the timer if one is held and a millisecond wait otherwise. Open must come before Wait,
 * since it also reads the counter frequency that the elapsed time is computed with.
 */
#include "stream/pace_timer.h"

#include "stream/cycle_math.h"

#include <mmsystem.h>

#include <cmath>

namespace ob {
namespace {

constexpr UINT kOneMillisecond = 1;
constexpr double kUnitsPerMs = 10000.0;

double CounterUnits(int64_t frequency) {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return CounterToUnits(count.QuadPart, frequency);
}

} // namespace

const char* WaitModeName(WaitMode mode) {
    switch (mode) {
    case WaitMode::HighResolutionTimer:
        return "high-resolution timer";
    case WaitMode::RaisedResolutionTimer:
        return "timer at 1 ms resolution";
    case WaitMode::RaisedResolutionSleep:
        return "Sleep at 1 ms resolution";
    case WaitMode::Closed:
        break;
    }
    return "closed";
}

TimerCalls SystemTimerCalls() {
    return TimerCalls{&CreateWaitableTimerExW, &timeBeginPeriod, &timeEndPeriod};
}

void PaceTimer::RaisedResolution::Raise(const TimerCalls& calls) {
    // A second Raise first gives back the period it holds, so begin and end calls stay paired.
    Release();
    // The end call is stored only after a successful begin, so a refused request leaves Release
    // nothing to undo.
    if (calls.beginPeriod(kOneMillisecond) == TIMERR_NOERROR) {
        endPeriod_ = calls.endPeriod;
    }
}

void PaceTimer::RaisedResolution::Release() {
    if (endPeriod_ != nullptr) {
        endPeriod_(kOneMillisecond);
        endPeriod_ = nullptr;
    }
}

void PaceTimer::Open(const TimerCalls& calls) {
    Close();
    LARGE_INTEGER frequency;
    frequency_ = QueryPerformanceFrequency(&frequency) ? frequency.QuadPart : 0;
    timer_.Reset(
        calls.createTimer(nullptr, nullptr, kCreateWaitableTimerHighResolution, TIMER_ALL_ACCESS));
    if (timer_) {
        mode_ = WaitMode::HighResolutionTimer;
        return;
    }
    // Older systems refuse the flag: their timers and Sleep follow the timer resolution, which
    // is the 15.625 ms tick unless a process asks for more.
    resolution_.Raise(calls);
    timer_.Reset(calls.createTimer(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
    mode_ = timer_ ? WaitMode::RaisedResolutionTimer : WaitMode::RaisedResolutionSleep;
}

void PaceTimer::Close() {
    timer_.Reset();
    resolution_.Release();
    mode_ = WaitMode::Closed;
}

bool PaceTimer::WaitOnTimer(double units, HANDLE request, bool& requested) {
    // Rounding up keeps a tiny wait relative: 0.3 units becomes -1, while 0 would be an absolute
    // time long past.
    LARGE_INTEGER due;
    // Negative: relative to now, in 100-ns units.
    due.QuadPart = -static_cast<LONGLONG>(std::ceil(units));
    if (!SetWaitableTimer(timer_.Get(), &due, 0, nullptr, nullptr, FALSE)) {
        return false;
    }
    const HANDLE handles[2] = {timer_.Get(), request};
    // A null handle in the array would make the whole wait fail, so it is left out of the count.
    const DWORD count = request != nullptr ? 2 : 1;
    const DWORD result = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
    // If both handles are signaled, the lower index is reported: the timer wins and requested
    // stays false.
    if (result == WAIT_OBJECT_0) {
        return true;
    }
    // The timer is still pending here and must not run on once its wait is over.
    CancelWaitableTimer(timer_.Get());
    // A wait that fails falls back to Sleep rather than looking like a request.
    requested = result == WAIT_OBJECT_0 + 1;
    return requested;
}

PaceTimer::Waited PaceTimer::Wait(double units, HANDLE request) {
    const double start = CounterUnits(frequency_);
    bool requested = false;
    if (units > 0 && !(timer_ && WaitOnTimer(units, request, requested))) {
        // Rounded up to whole milliseconds: 2500 units wait 1 ms, 25000 wait 3 ms.
        const DWORD ms = static_cast<DWORD>(std::ceil(units / kUnitsPerMs));
        if (request != nullptr) {
            requested = WaitForSingleObject(request, ms) == WAIT_OBJECT_0;
        } else {
            Sleep(ms);
        }
    }
    return Waited{CounterUnits(frequency_) - start, requested};
}

} // namespace ob
