/*
 * Holds a thread until a due time, waiting on the timer while the time is far off and reading the
 * clock when it is near. The overshoot of each full wait enters a ring whose median, the slack,
 * sets through Guard how early the next wait ends. Calibrate fills the ring at the start; short
 * probes can replace its contents later, when the slack has grown too large for waiting.
 */
#include "stream/pacer.h"

#include <algorithm>

namespace ob {

namespace {

// Taken by value because nth_element reorders it. For 16 values this is the upper of the two
// middle ones.
template <size_t N> double Median(std::array<double, N> values) {
    std::nth_element(values.begin(), values.begin() + N / 2, values.end());
    return values[N / 2];
}

} // namespace

void Pacer::Calibrate(PaceWaits& waits) {
    std::array<double, kCalibrationWaits> measured{};
    for (double& overshoot : measured) {
        overshoot = std::max(0.0, waits.Wait(kCalibrationWaitUnits) - kCalibrationWaitUnits);
    }
    // With the ring full of one value, eight larger overshoots are needed to raise the median and
    // nine smaller ones to lower it.
    overshoots_.fill(Median(measured));
    next_ = 0;
    started_ = false;
    confirming_ = false;
    ResetTries();
    waitCount_ = 0;
    polledUnits_ = 0;
}

void Pacer::Observe(double overshoot) {
    // A timer that returns early, or a clock that jumps, teaches nothing about lateness.
    overshoots_[next_] = overshoot > 0 ? overshoot : 0.0;
    next_ = (next_ + 1) % overshoots_.size();
}

double Pacer::Slack() const {
    return Median(overshoots_);
}

double Pacer::Allowance(double bufferUnits) {
    return std::min(kTimerLatenessAllowanceUnits, bufferUnits / 2);
}

double Pacer::Guard(double bufferUnits) const {
    // For a 10-ms buffer (100000 units) the allowance is 20000. A slack of 150000 gives a guard of
    // 133000, longer than the buffer, so the loop polls instead of waiting.
    return kPollWindowUnits + std::max(0.0, Slack() - Allowance(bufferUnits));
}

double Pacer::Probe(PaceWaits& waits) {
    return waits.Wait(kProbeWaitUnits) - kProbeWaitUnits;
}

void Pacer::Judge(double overshoot, double bufferUnits) {
    const double allowance = Allowance(bufferUnits);
    overshoot = std::max(0.0, overshoot);
    if (overshoot > allowance || Slack() <= allowance) {
        // Late again, or nothing to correct.
        confirming_ = false;
        return;
    }
    if (!confirming_) {
        confirming_ = true;
        confirmingOvershoot_ = overshoot;
        return;
    }
    // Both overshoots are within the allowance, so overwriting the ring brings the guard back to
    // the poll window at once.
    overshoots_.fill(std::max(overshoot, confirmingOvershoot_));
    next_ = 0;
    confirming_ = false;
    ResetTries();
}

void Pacer::ResetTries() {
    probeInterval_ = kProbeIntervalUnits;
    lateTries_ = 0;
}

bool Pacer::WaitUntil(double due, double bufferUnits, PaceWaits& waits, double& now) {
    now = waits.Now();
    if (!started_) {
        started_ = true;
        lastWaitAt_ = now;
    }
    double pollStart = now;
    // Starts at the limit so that the first polled pass already looks for a stop request.
    int readsSinceStopCheck = kPollReadsPerStopCheck;
    bool firstPass = true;
    while (now < due) {
        const double remaining = due - now;
        const double guard = Guard(bufferUnits);
        const bool wait = remaining > guard;
        // Inside the guard the timer is tried when a wake-up needs confirming, or at the start
        // of a cycle when it has not been waited on for a while (a clock that went back counts
        // as a while): there a coarse tick that oversleeps costs the least.
        const bool probe =
            !wait && remaining >= kProbeWaitUnits + kPollWindowUnits &&
            (confirming_ ||
             (firstPass && (now - lastWaitAt_ >= probeInterval_ || now < lastWaitAt_)));
        firstPass = false;
        if (wait || probe || ++readsSinceStopCheck >= kPollReadsPerStopCheck) {
            if (waits.StopRequested()) {
                return false;
            }
            readsSinceStopCheck = 0;
        }
        if (wait || probe) {
            if (wait) {
                const double ask = remaining - guard;
                const double overshoot = waits.Wait(ask) - ask;
                // Observed first, so that Judge sees a slack that includes this wait. A probe's
                // overshoot is not entered in the ring.
                Observe(overshoot);
                Judge(overshoot, bufferUnits);
            } else {
                // Read before Judge, which may change it: a late second look does not count as a
                // late try.
                const bool secondLook = confirming_;
                const double overshoot = Probe(waits);
                Judge(overshoot, bufferUnits);
                if (!secondLook && overshoot > Allowance(bufferUnits) &&
                    ++lateTries_ >= kLateTriesBeforeBackOff) {
                    // The eighth late try moves the interval from 0.5 s to 1 s, and each further
                    // one doubles it, up to 16 s.
                    probeInterval_ = std::min(2 * probeInterval_, kLongestProbeIntervalUnits);
                }
            }
            ++waitCount_;
            now = waits.Now();
            pollStart = now;
            lastWaitAt_ = now;
            continue;
        }
        const double previous = now;
        now = waits.Now();
        if (now - previous > Allowance(bufferUnits)) {
            ResetTries();
        }
    }
    // Time past the due time is not counted, and a call that begins late adds 0.
    polledUnits_ += std::max(0.0, std::min(now, due) - pollStart);
    return true;
}

} // namespace ob
