#include "tools/obroute/rate_converter.h"

namespace ob::route {

RateConverter::RateConverter(uint32_t fromRate, uint32_t toRate) : from_(fromRate), to_(toRate) {}

void RateConverter::Reset() {
    phase_ = 0;
    haveLast_ = false;
}

void RateConverter::Process(std::span<const float> stereo, std::vector<float>& out) {
    if (Passthrough()) {
        out.insert(out.end(), stereo.begin(), stereo.end());
        return;
    }
    const size_t frames = stereo.size() / 2;
    size_t i = 0;
    if (!haveLast_) {
        if (frames == 0) {
            return;
        }
        last_[0] = stereo[0];
        last_[1] = stereo[1];
        haveLast_ = true;
        i = 1;
    }
    // Each output frame lies phase_/to_ of the way from last_ to input frame i; one output step
    // moves the phase by from_ units, one input frame consumed takes to_ away from it.
    for (; i < frames; ++i) {
        const float next[2] = {stereo[2 * i], stereo[2 * i + 1]};
        while (phase_ < to_) {
            const float t = static_cast<float>(phase_) / static_cast<float>(to_);
            out.push_back(last_[0] + (next[0] - last_[0]) * t);
            out.push_back(last_[1] + (next[1] - last_[1]) * t);
            phase_ += from_;
        }
        phase_ -= to_;
        last_[0] = next[0];
        last_[1] = next[1];
    }
}

} // namespace ob::route
