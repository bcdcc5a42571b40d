#pragma once
// Our own sample-rate converter, for sources the system does not convert: WAV files, and
// endpoints that refuse to deliver the line's rate. Linear interpolation between neighbouring
// frames, carried across calls so that a stream cut into any packets comes out the same.
#include <cstdint>
#include <span>
#include <vector>

namespace ob::route {

class RateConverter {
public:
    RateConverter(uint32_t fromRate, uint32_t toRate);

    bool Passthrough() const { return from_ == to_; }
    // Stereo float pairs in, stereo float pairs appended to out.
    void Process(std::span<const float> stereo, std::vector<float>& out);
    // Forgets the carried frame, as at the start of a new stream (a file started again).
    void Reset();

private:
    uint32_t from_;
    uint32_t to_;
    // The output frame's position between the carried frame (0) and the next input frame
    // (to_), in units of 1/to_ of an input frame: exact, so no drift builds up over hours.
    uint64_t phase_ = 0;
    bool haveLast_ = false;
    float last_[2] = {};
};

} // namespace ob::route
