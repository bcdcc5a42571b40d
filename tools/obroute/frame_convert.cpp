/*
 * Converts a source's raw bytes to the line's 16-bit stereo in two steps. AppendStereo decodes
 * each sample to float and adds it to left and right with the gains that StereoMix worked out once
 * for the source; AppendPcm16 then rounds and clips. The floats between the two may exceed full
 * scale, and a caller can resample them there. Nothing is kept between calls, and both Append
 * functions add to out, so the caller clears it.
 */
#include "tools/obroute/frame_convert.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace ob::route {

namespace {

// WAVE_FORMAT_EXTENSIBLE speaker bits, in channel order.
enum Speaker : uint32_t {
    kFrontLeft = 0x1,
    kFrontRight = 0x2,
    kFrontCenter = 0x4,
    kLowFrequency = 0x8,
    kBackLeft = 0x10,
    kBackRight = 0x20,
    kFrontLeftOfCenter = 0x40,
    kFrontRightOfCenter = 0x80,
    kBackCenter = 0x100,
    kSideLeft = 0x200,
    kSideRight = 0x400,
};

// 1/sqrt(2), which halves the power: a centre sent to both sides at this gain keeps its total
// power.
constexpr float kMinus3dB = 0.70710678f;

// The usual layouts by channel count, when a file names none.
uint32_t DefaultMask(uint16_t channels) {
    switch (channels) {
    case 3:
        return kFrontLeft | kFrontRight | kFrontCenter;
    case 4:
        return kFrontLeft | kFrontRight | kBackLeft | kBackRight;
    case 5:
        return kFrontLeft | kFrontRight | kFrontCenter | kBackLeft | kBackRight;
    case 6:
        return kFrontLeft | kFrontRight | kFrontCenter | kLowFrequency | kBackLeft | kBackRight;
    case 8:
        return kFrontLeft | kFrontRight | kFrontCenter | kLowFrequency | kBackLeft | kBackRight |
               kSideLeft | kSideRight;
    default:
        // One low bit per channel, so 7 channels give 0x7F. Shifting a 32-bit value by 32 is
        // undefined, hence the separate case; the last mask keeps the 18 defined speaker
        // positions, so channels past those get no speaker.
        return (channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1u) & 0x3FFFFu;
    }
}

StereoGains GainsOf(uint32_t speaker) {
    // Expects a single bit; a combination would fall to the default and be silent.
    switch (speaker) {
    case kFrontLeft:
        return {1, 0};
    case kFrontRight:
        return {0, 1};
    case kFrontCenter:
    case kBackCenter:
        return {kMinus3dB, kMinus3dB};
    case kBackLeft:
    case kSideLeft:
    case kFrontLeftOfCenter:
        return {kMinus3dB, 0};
    case kBackRight:
    case kSideRight:
    case kFrontRightOfCenter:
        return {0, kMinus3dB};
    default: // LFE and the top speakers
        return {0, 0};
    }
}

float Sample(const uint8_t* p, SampleEncoding e) {
    switch (e) {
    case SampleEncoding::Unsigned8:
        // Unsigned 8-bit audio is silent at 128: 0 becomes -1 and 255 becomes 127/128.
        return (static_cast<int>(p[0]) - 128) / 128.0f;
    case SampleEncoding::Int16:
        return static_cast<int16_t>(p[0] | p[1] << 8) / 32768.0f;
    case SampleEncoding::Int24: {
        // The three bytes go into the top of the word so that their sign bit becomes bit 31: bytes
        // 00 00 80 give 0x80000000, which is -1.0.
        const int32_t v =
            static_cast<int32_t>(uint32_t{p[0]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 24);
        return static_cast<float>(v / 2147483648.0);
    }
    case SampleEncoding::Int32: {
        const int32_t v = static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 |
                                               uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
        return static_cast<float>(v / 2147483648.0);
    }
    case SampleEncoding::Float32: {
        float f;
        std::memcpy(&f, p, 4);
        // A NaN or infinity would spread through the mixed sum, so it counts as silence.
        return std::isfinite(f) ? f : 0.0f;
    }
    case SampleEncoding::Float64: {
        double d;
        std::memcpy(&d, p, 8);
        // Not a number, or beyond what a float holds: no sample a player could mean.
        return std::isfinite(d) && std::fabs(d) < 1e30 ? static_cast<float>(d) : 0.0f;
    }
    }
    return 0;
}

} // namespace

std::vector<StereoGains> StereoMix(uint16_t channels, uint32_t channelMask) {
    std::vector<StereoGains> mix(channels);
    if (channels == 1) {
        mix[0] = {1, 1};
        return mix;
    }
    if (channels == 2) {
        mix[0] = {1, 0};
        mix[1] = {0, 1};
        return mix;
    }
    uint32_t mask = channelMask;
    // With 6 channels and mask 0x3 only two speakers are named, so the mask becomes 0x3F and the
    // third channel is mixed as the centre.
    if (std::popcount(mask) < channels) {
        mask = DefaultMask(channels);
    }
    uint16_t c = 0;
    // Channels are stored in rising order of their speaker bits, so the lowest set bit belongs to
    // channel 0. The loop also ends when bit is shifted out to 0; channels without a bit keep
    // gains of 0.
    for (uint32_t bit = 1; bit != 0 && c < channels; bit <<= 1) {
        if (mask & bit) {
            mix[c++] = GainsOf(bit);
        }
    }
    return mix;
}

void AppendStereo(std::span<const uint8_t> bytes, const SourceFormat& format,
                  const std::vector<StereoGains>& mix, std::vector<float>& out) {
    const uint32_t sampleBytes = BytesPerSample(format.encoding);
    const uint32_t frameBytes = sampleBytes * format.channels;
    // Keeps the division below from a zero divisor and mix[c] within its bounds; such input
    // appends nothing.
    if (frameBytes == 0 || mix.size() != format.channels) {
        return;
    }
    // Rounds down: an incomplete frame at the end is dropped.
    const size_t frames = bytes.size() / frameBytes;
    out.reserve(out.size() + frames * 2);
    const uint8_t* p = bytes.data();
    for (size_t i = 0; i < frames; ++i) {
        float l = 0;
        float r = 0;
        for (uint16_t c = 0; c < format.channels; ++c, p += sampleBytes) {
            const float s = Sample(p, format.encoding);
            // Sums are not clipped here: front left, centre and back left all at 1 give about
            // 2.41.
            l += s * mix[c].left;
            r += s * mix[c].right;
        }
        out.push_back(l);
        out.push_back(r);
    }
}

int16_t FloatToPcm16(float x) {
    if (std::isnan(x)) {
        return 0;
    }
    const float scaled = std::nearbyint(x * 32768.0f);
    // Both limits are tested before the cast, since converting an out-of-range float to an integer
    // is undefined. 1.0 scales to 32768 and becomes 32767, while -1.0 fits exactly.
    if (scaled <= -32768.0f) {
        return -32768;
    }
    if (scaled >= 32767.0f) {
        return 32767;
    }
    return static_cast<int16_t>(scaled);
}

void AppendPcm16(std::span<const float> stereo, std::vector<uint8_t>& out) {
    out.reserve(out.size() + stereo.size() * 2);
    for (const float x : stereo) {
        // Unsigned, so the shift brings in no sign bits: -2 is 0xFFFE and is stored as FE FF.
        const auto v = static_cast<uint16_t>(FloatToPcm16(x));
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
}

} // namespace ob::route
