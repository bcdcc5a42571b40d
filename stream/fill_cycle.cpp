#include "stream/fill_cycle.h"

#include "host_link/header_checks.h"
#include "obaudio/win/handle.h"
#include "settings/stream_log.h"
#include "stream/cycle_math.h"
#include "stream/stretch_copy.h"

#include <cstring>

namespace ob {
namespace {

void ZeroFill(BYTE* buffer, uint64_t bytes) {
    std::memset(buffer, 0, static_cast<size_t>(bytes));
}

int32_t AsLogInt(uint32_t value) {
    return static_cast<int32_t>(value);
}

// Without an event that a stop request signals, no single wait is longer than this, so that
// the request is still seen within a few milliseconds.
constexpr double kLongestUnwatchedWaitUnits = 50000.0;

// The pace loop's clock, timer and stop request on the streaming thread.
class CycleWaits final : public PaceWaits {
public:
    CycleWaits(const SampleClock& clock, PaceTimer& timer, FillCycleHost& host, HANDLE request)
        : clock_(clock), timer_(timer), host_(host), request_(request) {}

    double Now() override { return clock_.Now(host_); }
    bool StopRequested() override { return host_.StopRequested(); }
    double Wait(double units) override {
        if (request_ == nullptr && units > kLongestUnwatchedWaitUnits) {
            units = kLongestUnwatchedWaitUnits;
        }
        PaceTimer::Waited waited = timer_.Wait(units, request_);
        if (waited.requested && !host_.StopRequested()) {
            // Another request is pending. It stays so until the thread answers it, after the
            // cycle, and no stop can be posted before: wait on the timer alone.
            request_ = nullptr;
            waited.units += timer_.Wait(units - waited.units, nullptr).units;
        }
        return waited.units;
    }

private:
    const SampleClock& clock_;
    PaceTimer& timer_;
    FillCycleHost& host_;
    HANDLE request_;
};

} // namespace

FillCycle::FillCycle() {
    win::CritSecHold hold(lock_.Get());
}

FillCycle::~FillCycle() {
    {
        win::CritSecHold hold(lock_.Get());
        link_.Unlink();
        scratch_.Release();
    }
    log_.Close();
}

HRESULT FillCycle::OnThreadCreate(FillCycleHost& host) {
    win::CritSecHold hold(lock_.Get());
    link_.SetReadPosition(0);
    clock_.Start(host);
    timer_.Open(timerCalls_);
    {
        // The thread's start command is pending while this runs: the calibration's short waits
        // must not end on its event.
        CycleWaits waits(clock_, timer_, host, nullptr);
        pacer_.Calibrate(waits);
    }
    nextDueTime_ = 0.0;
    previousCycleTime_ = 0.0;
    sampleTime_ = 0;
    last_ = CycleRecord{};
    OpenStreamLog(log_, host.DebugLog(), host.CurrentFormat(), clock_.Choice());
    return S_OK;
}

HRESULT FillCycle::OnThreadDestroy() {
    win::CritSecHold hold(lock_.Get());
    link_.Unlink();
    scratch_.Release();
    timer_.Close();
    log_.Close();
    return S_OK;
}

HRESULT FillCycle::WaitForRun(FillCycleHost& host) {
    FILTER_STATE state = State_Stopped;
    HRESULT hr = host.FilterState(&state);
    if (FAILED(hr)) {
        return hr;
    }
    while (state != State_Running) {
        if (log_.IsOpen()) {
            AppendWaitLine(log_, clock_.Now(host), static_cast<int32_t>(state));
        }
        if (host.StopRequested()) {
            return S_FALSE;
        }
        Sleep(1);
        hr = host.FilterState(&state);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

bool FillCycle::Pace(FillCycleHost& host, double bufferUnits, double& now) {
    // A stop must not wait out a long buffer, nor a stream time that stands still: the wait
    // ends on the request's event, and the loop asks for the request between waits.
    CycleWaits waits(clock_, timer_, host, host.RequestEvent());
    return pacer_.WaitUntil(nextDueTime_, bufferUnits, waits, now);
}

void FillCycle::RunLinked(const FormatEntry& current, BYTE* buffer, bool fits, CycleRecord& rec) {
    const CycleFields fields = link_.ReadCycleFields();
    rec.w = fields.writePosition;
    if (fields.ready == 0) {
        link_.SetReadPosition(0);
        link_.Unlink();
    } else if (link_.RingReplaced(fields)) {
        // A host that restarted with another ring or format while this cycle did not run.
        link_.LetGoOfReplacedRing();
    } else if (!CycleFieldsUsable(fields, link_.RingLength(), rec.r, rec.dstSize)) {
        // The host broke its promises about the ring while linked: let go. The next attempt
        // checks the header afresh and maps the ring again with the size it then finds.
        link_.Unlink();
    } else {
        const LinkedCycleDecision d = DecideLinkedCycle(LinkedCycleInput{
            fields.writePosition, rec.r, fields.ringSize, fields.blockAlign, fields.avgBytesPerSec,
            rec.dstSize, current.delayMs, BufferMs(current)});
        rec.delay = d.delay;
        rec.delayMs = d.delayMs;
        if (!fits) {
            // The sample cannot hold a buffer: it gets silence of its own size (below) and
            // the ring stays where it is, so nothing is lost beyond what the lag later cuts.
        } else if (d.muon) {
            ZeroFill(buffer, rec.dstSize);
            rec.muon = true;
        } else {
            // The ring view's size is the header's ring size, already checked to lie within
            // the mapped length, so the copy never reads outside the view.
            const RingView ring{link_.Ring(), fields.ringSize, fields.blockAlign,
                                fields.avgBytesPerSec};
            const int32_t consumed =
                StretchCopy(ring, scratch_, buffer, rec.dstSize, d.copyFrom, d.srcSize);
            rec.percent = d.percent;
            rec.resynced = d.resynced;
            rec.srcSize = static_cast<uint32_t>(consumed);
            rec.copied = true;
            link_.SetReadPosition(AdvanceReadPosition(d.copyFrom, rec.srcSize, fields.ringSize));
        }
        link_.StampClientName();
    }
    link_.CheckFreeze(fields.writePosition);
}

void FillCycle::WriteCycleLine(const CycleRecord& rec) {
    const CycleLineValues values{rec.now,
                                 previousCycleTime_,
                                 rec.lateness,
                                 AsLogInt(rec.w),
                                 AsLogInt(rec.r),
                                 AsLogInt(rec.delay),
                                 AsLogInt(rec.delayMs),
                                 rec.percent,
                                 AsLogInt(rec.dstSize),
                                 AsLogInt(rec.srcSize),
                                 rec.muon ? 1 : 0};
    AppendCycleLine(log_, values);
    previousCycleTime_ = rec.now;
}

HRESULT FillCycle::FillBuffer(FillCycleHost& host, BYTE* buffer, long bufferSize,
                              SampleStamp& out) {
    if (buffer == nullptr) {
        return E_POINTER;
    }
    win::CritSecHold hold(lock_.Get());
    if (const HRESULT hr = WaitForRun(host); hr != S_OK) {
        return hr;
    }
    // One copy of the format per cycle: the whole cycle works with the same values.
    const FormatEntry current = host.CurrentFormat();
    const double a = static_cast<double>(current.avgTimePerFrame);
    CycleRecord rec;
    if (!Pace(host, a, rec.now)) {
        return S_FALSE;
    }

    const ScheduleStep schedule = ScheduleCycle(nextDueTime_, rec.now, a, sampleTime_);
    nextDueTime_ = schedule.nextDue;
    sampleTime_ = schedule.sampleTime;
    rec.lateness = schedule.lateness;

    if (!link_.Linked() && !link_.TryLink(host.Line(), current)) {
        link_.Unlink();
    }

    rec.dstSize = current.bufferBytes;
    rec.r = link_.ReadPosition();
    // A sample smaller than one buffer (the format changed after the allocator was sized) is
    // never written past its end: it is filled with silence of its own size.
    const uint64_t capacity = bufferSize > 0 ? static_cast<uint64_t>(bufferSize) : 0;
    const bool fits = capacity >= rec.dstSize;

    rec.linkedAtStart = link_.Linked();
    if (rec.linkedAtStart) {
        RunLinked(current, buffer, fits, rec);
    }
    rec.linkedAtEnd = link_.Linked();
    const uint64_t written = fits ? rec.dstSize : capacity;
    if (!rec.linkedAtEnd || !fits) {
        ZeroFill(buffer, written);
    }

    if (log_.IsOpen()) {
        WriteCycleLine(rec);
    }
    last_ = rec;

    out.start = sampleTime_;
    sampleTime_ += current.avgTimePerFrame;
    out.stop = sampleTime_;
    out.discontinuity = schedule.discontinuity;
    out.actualLength = static_cast<long>(written);
    return S_OK;
}

} // namespace ob
