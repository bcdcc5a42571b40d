#pragma once
// The wait for a buffer's due time as a plain loop over a clock and a timer, so that it can run
// against simulated timers of any precision. It waits on the timer until a short window before
// the due time and reads the clock for the rest; a timer that overshoots by more than a cycle
// can afford (a coarse system tick) is seen from its overshoots and waited on less. A loop that
// has stopped waiting still tries the timer now and then, so that a slack learnt from a stall
// does not outlive it.
#include <array>
#include <cstdint>
#include <cstddef>

namespace ob {

// The last stretch before a due time that is polled instead of waited for, in 100-ns units.
// A high-resolution timer returns 0.15 to 0.75 ms late (median) under load, so a longer window
// would only burn the CPU while the timer would have been late anyway; 0.3 ms takes the edge
// off the early wake-ups and costs about 3 % of a 10-ms buffer when the timer is on time.
inline constexpr double kPollWindowUnits = 3000.0;
// Lateness the timer may add before the loop waits less to make up for it: 2 ms, and at most
// half a buffer, so that a late wake-up never comes near the one-buffer schedule reset.
inline constexpr double kTimerLatenessAllowanceUnits = 20000.0;
// Overshoots remembered; their median is the timer's slack. A median, because a busy machine
// delays single wake-ups by many milliseconds, which reading the clock instead would not cure,
// while a coarse timer overshoots most of the time.
inline constexpr size_t kSlackHistory = 16;
// Short waits at the thread's start that tell the timer's precision before the first buffer
// depends on it: after the first, each starts just after a timer tick, so a coarse tick shows
// in full. Their median fills the history.
inline constexpr int kCalibrationWaits = 3;
inline constexpr double kCalibrationWaitUnits = 5000.0;
// While the slack keeps the loop from waiting, a short wait on the timer at most this often
// (sample clock, 100-ns units) tells whether it is punctual again: a stall that has passed costs
// at most that long of polling.
inline constexpr double kProbeIntervalUnits = 5000000.0;
// A try oversleeps a coarse tick by up to one tick, which a buffer shorter than the tick cannot
// absorb. Tries that keep coming back late while the polling runs smoothly (the process is not
// held up, so the timer itself is late and polling is the cure) are spaced out, doubling up to
// the longest interval, once this many in a row came back late. A hold-up seen while polling
// (two readings further apart than the allowance) shows that the lateness may be the machine's
// and brings the interval back.
inline constexpr int kLateTriesBeforeBackOff = 8;
inline constexpr double kLongestProbeIntervalUnits = 160000000.0;
// A try is a wait of this length, taken only while the due time is this much plus the polled
// window away, so that a punctual timer never makes the cycle late; short, so that it fits a
// 1-ms buffer beside the copy.
inline constexpr double kProbeWaitUnits = 2000.0;
// Clock readings in the polled window between looks at a stop request (which costs a kernel
// call), so that a clock that stands still still lets a stop through.
inline constexpr int kPollReadsPerStopCheck = 1024;

// What the loop waits with: the stream's clock, the timer and the stop request.
class PaceWaits {
public:
    // The sample clock, 100-ns units.
    virtual double Now() = 0;
    // Waits about `units` (100-ns units), or less when a stop request arrives. Returns how long
    // it took on the timer's own clock, so that its overshoot is known whatever the sample
    // clock does.
    virtual double Wait(double units) = 0;
    virtual bool StopRequested() = 0;

protected:
    ~PaceWaits() = default;
};

class Pacer {
public:
    // Forgets what was learnt and measures the timer afresh (at each streaming thread's start).
    // A calibration taken on a busy moment may overstate the slack; the tries correct it.
    void Calibrate(PaceWaits& waits);
    // Returns once the clock reaches `due`, with `now` the reading that did; false when a stop
    // request ended the wait (now is then the last reading). bufferUnits is one buffer's
    // duration, which bounds the lateness the timer may add.
    bool WaitUntil(double due, double bufferUnits, PaceWaits& waits, double& now);

    // The median overshoot of the recent waits, 100-ns units.
    double Slack() const;
    // How long before `due` the loop stops waiting on the timer, for a buffer of bufferUnits.
    double Guard(double bufferUnits) const;
    // The overshoot a buffer of bufferUnits can take without waiting less: up to it the timer
    // counts as punctual.
    static double Allowance(double bufferUnits);

    // Since the calibration: waits on the timer, and sample clock time spent reading the clock
    // (from the last wait, or the loop's start, to the due time). For the measuring tool.
    uint64_t WaitCount() const { return waitCount_; }
    double PolledUnits() const { return polledUnits_; }

private:
    void Observe(double overshoot);
    // A short wait inside the guard; returns its overshoot.
    double Probe(PaceWaits& waits);
    // Takes a wake-up's overshoot into account: one that a slack above the allowance did not
    // expect asks for a second look right away, and two punctual ones in a row show that the
    // slack came from a stall rather than from the timer's tick (a coarse tick cannot pass that
    // test: the second wait starts just after a tick and lasts a whole one).
    void Judge(double overshoot, double bufferUnits);
    // Tries at the shortest interval again.
    void ResetTries();

    std::array<double, kSlackHistory> overshoots_{};
    size_t next_ = 0;
    // The sample clock at the last wait on the timer, once the loop has run.
    double lastWaitAt_ = 0;
    bool started_ = false;
    // The last wake-up was punctual while the slack was not: the next chance confirms it.
    bool confirming_ = false;
    double confirmingOvershoot_ = 0;
    double probeInterval_ = kProbeIntervalUnits;
    int lateTries_ = 0;
    uint64_t waitCount_ = 0;
    double polledUnits_ = 0;
};

} // namespace ob
