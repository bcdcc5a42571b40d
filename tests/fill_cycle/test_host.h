#pragma once
// What the fill cycle's tests drive it with: a pin-like host object with a scriptable filter
// state, stop request and stream time, and a publisher process for one line.
#include "obaudio/win/handle.h"
#include "stream/fill_cycle.h"

#include <windows.h>

#include <dshow.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ob::test {

class TestHost : public FillCycleHost {
public:
    FormatEntry format{48000, 2, 16, 100000, 1920, 100};
    LineIndex line = 3;
    int32_t debugLog = 0;
    int32_t driftCorrection = 0;

    // The first pausedQueries state queries answer `waitState`, later ones State_Running.
    int pausedQueries = 0;
    FILTER_STATE waitState = State_Paused;
    HRESULT stateResult = S_OK;
    int stateQueries = 0;

    // StopRequested answers true from its stopAfterChecks-th call on (never when negative).
    int stopAfterChecks = -1;
    int stopChecks = 0;

    // Without a clock StreamTime fails and the cycle runs on the performance counter. With one,
    // each call returns streamTime and then moves it on by advance.
    bool hasClock = false;
    int64_t streamTime = 0;
    int64_t advance = 0;
    int streamTimeCalls = 0;

    FormatEntry CurrentFormat() override { return format; }
    LineIndex Line() override { return line; }
    int32_t DebugLog() override { return debugLog; }
    int32_t DriftCorrection() override { return driftCorrection; }
    HRESULT FilterState(FILTER_STATE* state) override {
        ++stateQueries;
        if (FAILED(stateResult)) {
            return stateResult;
        }
        *state = stateQueries <= pausedQueries ? waitState : State_Running;
        return S_OK;
    }
    bool StopRequested() override {
        ++stopChecks;
        return stopAfterChecks >= 0 && stopChecks >= stopAfterChecks;
    }
    HRESULT StreamTime(int64_t* t) override {
        if (!hasClock) {
            return VFW_E_NO_CLOCK;
        }
        ++streamTimeCalls;
        *t = streamTime;
        streamTime += advance;
        return S_OK;
    }
};

// One sample buffer with guard bytes behind it, filled with a pattern before each cycle.
struct SampleBuffer {
    explicit SampleBuffer(size_t size, size_t guard = 64) : bytes(size + guard), size(size) {}
    std::vector<uint8_t> bytes;
    size_t size;
    SampleStamp stamp;

    HRESULT Fill(FillCycle& cycle, TestHost& host, uint8_t pattern = 0xAB) {
        std::fill(bytes.begin(), bytes.end(), pattern);
        return cycle.FillBuffer(host, bytes.data(), static_cast<long>(size), stamp);
    }
    bool Zero(size_t n) const {
        for (size_t i = 0; i < n; ++i) {
            if (bytes[i] != 0) {
                return false;
            }
        }
        return true;
    }
    bool GuardIntact(uint8_t pattern = 0xAB) const {
        for (size_t i = size; i < bytes.size(); ++i) {
            if (bytes[i] != pattern) {
                return false;
            }
        }
        return true;
    }
    // The left sample of frame i (the ramp's value) and whether the right one equals it.
    uint16_t Left(size_t frame) const {
        return static_cast<uint16_t>(bytes[frame * 4] | (bytes[frame * 4 + 1] << 8));
    }
    uint16_t Right(size_t frame) const {
        return static_cast<uint16_t>(bytes[frame * 4 + 2] | (bytes[frame * 4 + 3] << 8));
    }
};

// The test publisher (fill_cycle_test_publisher.exe beside the test) in its own process,
// steered through named events.
class PublisherProcess {
public:
    PublisherProcess(LineIndex line, const std::string& prefix);
    PublisherProcess(const PublisherProcess&) = delete;
    PublisherProcess& operator=(const PublisherProcess&) = delete;
    ~PublisherProcess();

    // True once the line is published and ready (waits up to 10 s).
    bool WaitPublished();
    void SetUnready(bool on) { Toggle(unready_, on); }
    void SetFrozen(bool on) { Toggle(freeze_, on); }

private:
    static void Toggle(const win::OwnedHandle& e, bool on) {
        on ? SetEvent(e.Get()) : ResetEvent(e.Get());
    }

    win::OwnedHandle published_;
    win::OwnedHandle unready_;
    win::OwnedHandle freeze_;
    win::OwnedHandle quit_;
    win::OwnedHandle process_;
};

// The folder of the test executable, without a trailing backslash.
std::string ExeFolder();
// The reader count in a line's header, read from a view of the test's own; -1 without header.
int32_t ReaderCount(LineIndex line);

} // namespace ob::test
