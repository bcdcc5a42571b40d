#pragma once
// The streaming side of a line: the three operations its worker thread runs (thread start, one
// fill cycle per media sample, thread end), the stream lock they hold, the sample clock, the
// link to the host, the stretch scratch buffer and the diagnostic log. Not tied to any base
// class: the pin hands in its host and applies the returned stamp to the media sample.
#include "host_link/line_link.h"
#include "obaudio/format_entry.h"
#include "obaudio/line_table.h"
#include "settings/log_file.h"
#include "stream/continuous_copy.h"
#include "stream/pace_timer.h"
#include "stream/pacer.h"
#include "stream/sample_clock.h"
#include "stream/scratch_buffer.h"

#include <windows.h>

#include <strmif.h>

#include <cstdint>

namespace ob {

// What the fill cycle needs of its pin and filter.
class FillCycleHost : public StreamTimeSource {
public:
    // A consistent copy of the stream's current format.
    virtual FormatEntry CurrentFormat() = 0;
    virtual LineIndex Line() = 0;
    // The filter's iDebugLog setting.
    virtual int32_t DebugLog() = 0;
    // The filter's iDriftCorrection setting: 1 selects the continuous drift correction.
    virtual int32_t DriftCorrection() { return 0; }
    // The filter's GetState with a timeout of 0.
    virtual HRESULT FilterState(FILTER_STATE* state) = 0;
    // Whether a request to the streaming thread is pending and it is CMD_STOP (the request is
    // looked at, not taken).
    virtual bool StopRequested() = 0;
    // An event that is signaled while a request to the streaming thread is pending, so that a
    // wait for a due time ends when a stop arrives. Null when there is none: waits are then cut
    // into slices so that StopRequested is still asked often.
    virtual HANDLE RequestEvent() { return nullptr; }

protected:
    ~FillCycleHost() = default;
};

// What the pin applies to the media sample: SetTime(start, stop), SetDiscontinuity,
// SetSyncPoint(TRUE) and SetActualDataLength.
struct SampleStamp {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool discontinuity = false;
    long actualLength = 0;
};

// The values of the last fill cycle, as its log line shows them, plus what a measuring tool
// wants to count.
struct CycleRecord {
    double now = 0;      // clock reading, 100-ns units
    double lateness = 0; // now - due time
    uint32_t w = 0;
    uint32_t r = 0;
    uint32_t delay = 0;
    uint32_t delayMs = 0;
    int32_t percent = 100;
    uint32_t dstSize = 0;
    uint32_t srcSize = 0;
    bool muon = false;
    bool resynced = false;
    bool copied = false;        // ring data went into the sample
    bool linkedAtStart = false; // linked when the cycle read the header
    bool linkedAtEnd = false;
    bool continuous = false; // the continuous drift correction filled the buffer
    double ratio = 1.0;      // its ratio at the buffer's end (input frames per output frame)
    double targetLagFrames = 0;
};

class FillCycle {
public:
    FillCycle();
    FillCycle(const FillCycle&) = delete;
    FillCycle& operator=(const FillCycle&) = delete;
    // As the stream's destruction: under the lock unlink and release the scratch buffer, then
    // close the log.
    ~FillCycle();

    // Thread start: read position 0, clock choice, the pacing timer opened and measured, fill
    // state reset, log opened when the host's iDebugLog is 1. Always S_OK.
    HRESULT OnThreadCreate(FillCycleHost& host);
    // One cycle: waits for the run state and the due time, fills bufferSize bytes at most and
    // tells the stamp. S_OK after a filled buffer; S_FALSE when a stop request arrived while
    // waiting; E_POINTER for a null buffer; the state query's failure code.
    HRESULT FillBuffer(FillCycleHost& host, BYTE* buffer, long bufferSize, SampleStamp& out);
    // Thread end: unlink, release the scratch buffer, close the pacing timer and the log.
    // Always S_OK.
    HRESULT OnThreadDestroy();

    // For tests and the measuring tool; read between cycles on the streaming thread only.
    const CycleRecord& LastCycle() const { return last_; }
    const LineLink& Link() const { return link_; }
    const LogFile& Log() const { return log_; }
    const SampleClock& Clock() const { return clock_; }
    void SetLinkTickSource(TickSource ticks) { link_.SetTickSource(std::move(ticks)); }
    // The system calls the next thread start opens its timer with.
    void SetTimerCalls(const TimerCalls& calls) { timerCalls_ = calls; }
    WaitMode PaceWaitMode() const { return timer_.Mode(); }
    const Pacer& Pacing() const { return pacer_; }
    // The continuous drift correction is in use for this streaming run.
    bool ContinuousMode() const { return continuousMode_; }

private:
    // The stream lock: one critical section for the object's lifetime.
    class Lock {
    public:
        Lock() { InitializeCriticalSection(&cs_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        ~Lock() { DeleteCriticalSection(&cs_); }
        CRITICAL_SECTION& Get() { return cs_; }

    private:
        CRITICAL_SECTION cs_;
    };

    // Waits until the filter runs; S_OK then, else the result to return.
    HRESULT WaitForRun(FillCycleHost& host);
    // Waits for the next due time; false when a stop request arrived meanwhile.
    bool Pace(FillCycleHost& host, double bufferUnits, double& now);
    // The linked part of a cycle (reads, copies or silences, stamps and watches the link).
    void RunLinked(const FormatEntry& current, BYTE* buffer, bool fits, bool restarted,
                   CycleRecord& rec);
    // The continuous drift correction's copy of a linked cycle (fill_cycle_continuous.cpp).
    void RunContinuous(const FormatEntry& current, const CycleFields& fields, BYTE* buffer,
                       bool restarted, CycleRecord& rec);
    void WriteCycleLine(const CycleRecord& rec);

    Lock lock_; // first member: constructed first, deleted last
    SampleClock clock_;
    TimerCalls timerCalls_ = SystemTimerCalls();
    PaceTimer timer_;
    Pacer pacer_;
    int64_t sampleTime_ = 0;
    double nextDueTime_ = 0.0;
    double previousCycleTime_ = 0.0;
    LineLink link_;
    ScratchBuffer scratch_;
    ContinuousCopy continuous_;
    bool continuousMode_ = false;
    LogFile log_;
    CycleRecord last_;
};

} // namespace ob
