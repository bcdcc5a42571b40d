#pragma once
// From a source's frames to the line's: decoding, channel up- and down-mixing to stereo, and
// float to 16-bit with rounding and clipping.
#include "tools/obroute/sample_format.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ob::route {

// Each source channel's share of the left and the right output.
struct StereoGains {
    float left = 0;
    float right = 0;
};

// The stereo mix of a source's channels: mono goes to both sides, stereo stays, and more
// channels fold down with the usual gains (centre and surrounds at -3 dB on their side, the LFE
// left out). The speaker positions come from the mask, or the usual order when it is 0 or names
// fewer speakers than there are channels; channels beyond the named ones are left out.
std::vector<StereoGains> StereoMix(uint16_t channels, uint32_t channelMask);

// Decodes whole frames of bytes into stereo float pairs appended to out (full scale +-1).
void AppendStereo(std::span<const uint8_t> bytes, const SourceFormat& format,
                  const std::vector<StereoGains>& mix, std::vector<float>& out);

// One float sample to 16 bits: x 32768, rounded to nearest, clipped to the 16-bit range; an
// integer sample that came as float (x / 32768) comes back unchanged.
int16_t FloatToPcm16(float x);

// Stereo float pairs to interleaved 16-bit stereo bytes (little-endian), appended.
void AppendPcm16(std::span<const float> stereo, std::vector<uint8_t>& out);

} // namespace ob::route
