#include "stream/pacer.h"

#include <algorithm>

namespace ob {

namespace {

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
    overshoots_.fill(Median(measured));
    next_ = 0;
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

double Pacer::Guard(double bufferUnits) const {
    const double allowance = std::min(kTimerLatenessAllowanceUnits, bufferUnits / 2);
    return kPollWindowUnits + std::max(0.0, Slack() - allowance);
}

bool Pacer::WaitUntil(double due, double bufferUnits, PaceWaits& waits, double& now) {
    now = waits.Now();
    double pollStart = now;
    int readsSinceStopCheck = kPollReadsPerStopCheck;
    while (now < due) {
        const double remaining = due - now;
        const double guard = Guard(bufferUnits);
        if (remaining > guard || ++readsSinceStopCheck >= kPollReadsPerStopCheck) {
            if (waits.StopRequested()) {
                return false;
            }
            readsSinceStopCheck = 0;
        }
        if (remaining > guard) {
            const double ask = remaining - guard;
            Observe(waits.Wait(ask) - ask);
            ++waitCount_;
            now = waits.Now();
            pollStart = now;
            continue;
        }
        now = waits.Now();
    }
    polledUnits_ += std::max(0.0, std::min(now, due) - pollStart);
    return true;
}

} // namespace ob
