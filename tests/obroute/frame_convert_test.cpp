/*
 * Checks the conversion of raw sample bytes in several encodings to interleaved stereo floats, and
 * of those floats to 16-bit PCM. Typed samples are turned into bytes, decoded and folded to two
 * channels through a mix built from the channel count and mask, and then either compared as floats
 * or packed again. Both conversion steps append to their output, so a buffer used twice has to be
 * cleared in between.
 */
#include "tools/obroute/frame_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace ob::route {
namespace {

// Builds the mix from the same channel count and mask as the format, so the two agree; the
// mismatch case further down calls AppendStereo directly for that reason.
std::vector<float> Stereo(const std::vector<uint8_t>& bytes, SourceFormat f) {
    std::vector<float> out;
    AppendStereo(bytes, f, StereoMix(f.channels, f.channelMask), out);
    return out;
}

// Copies the samples in the machine's own byte order, which matches the hand-written byte rows
// below only on a little-endian machine.
template <typename T> std::vector<uint8_t> Bytes(const std::vector<T>& samples) {
    std::vector<uint8_t> b(samples.size() * sizeof(T));
    std::memcpy(b.data(), samples.data(), b.size());
    return b;
}

// Full scale is 32768, so 1.0 would give 32768 and is clipped to 32767, while -1.0 fits exactly.
// 0.6 / 32768 scales to 0.6 and rounds to 1, and 0.4 / 32768 rounds to 0. Infinities clip to the
// limits, and NaN becomes silence.
TEST(FrameConvert, FloatTo16BitRoundsAndClips) {
    const struct {
        float in;
        int16_t out;
    } cases[] = {
        {0.0f, 0},
        {1.0f, 32767},
        {-1.0f, -32768},
        {3.5f, 32767},
        {-7.0f, -32768},
        {0.6f / 32768, 1},
        {0.4f / 32768, 0},
        {-0.6f / 32768, -1},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToPcm16(c.in), c.out) << c.in;
    }
}

TEST(FrameConvert, SixteenBitAudioComesThroughFloatUnchanged) {
    // What an endpoint whose mix format is float delivers of 16-bit audio, and what a 16-bit
    // file becomes: every value must come back as it was.
    std::vector<int16_t> all;
    // The counter is an int because an int16_t could not pass 32767 to end the loop. The 65536
    // values make 32768 whole stereo frames, so none is dropped as a partial frame.
    for (int v = -32768; v <= 32767; ++v) {
        all.push_back(static_cast<int16_t>(v));
    }
    SourceFormat f{SampleEncoding::Int16, 2, 0, 48000};
    std::vector<uint8_t> out;
    AppendPcm16(Stereo(Bytes(all), f), out);
    EXPECT_EQ(out, Bytes(all));

    std::vector<float> asFloat;
    for (int16_t v : all) {
        // Dividing by a power of two is exact here, as a float's 24-bit significand holds any
        // 16-bit value; a difference can therefore come only from the conversion.
        asFloat.push_back(v / 32768.0f);
    }
    f.encoding = SampleEncoding::Float32;
    out.clear();
    AppendPcm16(Stereo(Bytes(asFloat), f), out);
    EXPECT_EQ(out, Bytes(all));
}

// Unsigned 8-bit samples are centred on 0x80, so 0xC0 gives (192 - 128) / 128 = 0.5. The wider
// integers are little-endian: the bytes 00 C0 read as 0xC000, or -16384, which over 32768 is -0.5.
TEST(FrameConvert, DecodesEveryEncoding) {
    const struct {
        SampleEncoding encoding;
        std::vector<uint8_t> sample;
        float value;
    } cases[] = {
        {SampleEncoding::Unsigned8, {0x80}, 0.0f},
        {SampleEncoding::Unsigned8, {0x00}, -1.0f},
        {SampleEncoding::Unsigned8, {0xC0}, 0.5f},
        {SampleEncoding::Int16, {0x00, 0xC0}, -0.5f},
        {SampleEncoding::Int24, {0x00, 0x00, 0x40}, 0.5f},
        {SampleEncoding::Int24, {0xFF, 0xFF, 0xFF}, -1.0f / 8388608},
        {SampleEncoding::Int32, {0x00, 0x00, 0x00, 0x80}, -1.0f},
        {SampleEncoding::Float32, Bytes(std::vector<float>{0.25f}), 0.25f},
        {SampleEncoding::Float32, Bytes(std::vector<float>{std::nanf("")}), 0.0f},
        {SampleEncoding::Float64, Bytes(std::vector<double>{-0.75}), -0.75f},
        {SampleEncoding::Float64, Bytes(std::vector<double>{1e300}), 0.0f}, // beyond float
    };
    for (const auto& c : cases) {
        const auto out = Stereo(c.sample, SourceFormat{c.encoding, 1, 0, 8000});
        ASSERT_EQ(out.size(), 2u);
        EXPECT_FLOAT_EQ(out[0], c.value) << static_cast<int>(c.encoding);
        EXPECT_FLOAT_EQ(out[1], c.value); // mono goes to both sides
    }
}

TEST(FrameConvert, FoldsSurroundDownToStereo) {
    // 5.1 in the usual order: FL FR C LFE BL BR, one channel sounding at a time.
    const float r = 0.70710678f;
    // Expected gains by channel: the centre goes to both sides at about 0.707, each back speaker
    // to its own side at the same gain, and the LFE to neither.
    const struct {
        int channel;
        float left, right;
    } cases[] = {{0, 1, 0}, {1, 0, 1}, {2, r, r}, {3, 0, 0}, {4, r, 0}, {5, 0, r}};
    // Mask 0 names no speakers, and six channels must then fold as they do with the full 5.1 mask
    // 0x3F.
    for (uint32_t mask : {0u, 0x3Fu}) {
        for (const auto& c : cases) {
            std::vector<float> frame(6, 0.0f);
            frame[static_cast<size_t>(c.channel)] = 0.5f;
            const auto out =
                Stereo(Bytes(frame), SourceFormat{SampleEncoding::Float32, 6, mask, 48000});
            ASSERT_EQ(out.size(), 2u);
            EXPECT_NEAR(out[0], 0.5f * c.left, 1e-6) << "channel " << c.channel;
            EXPECT_NEAR(out[1], 0.5f * c.right, 1e-6) << "channel " << c.channel;
        }
    }
    // Side speakers named by the mask (FL FR SL SR) fold to their side; a loud sum clips.
    std::vector<float> quad = {1, 0, 1, 0};
    std::vector<uint8_t> pcm;
    // Front left and side left both sound at full scale, so the left sum exceeds 1 and clips to
    // 32767, while the right side stays 0.
    AppendPcm16(Stereo(Bytes(quad), SourceFormat{SampleEncoding::Float32, 4, 0x603, 48000}), pcm);
    EXPECT_EQ(pcm, Bytes(std::vector<int16_t>{32767, 0}));
}

TEST(FrameConvert, IgnoresAPartialFrameAndAMismatchedMix) {
    std::vector<float> out;
    const SourceFormat f{SampleEncoding::Int16, 2, 0, 48000};
    // A stereo 16-bit frame takes 4 bytes, so 7 bytes hold one whole frame, giving two floats, and
    // 3 bytes that are ignored.
    AppendStereo(std::vector<uint8_t>(7, 0), f, StereoMix(2, 0), out);
    EXPECT_EQ(out.size(), 2u);
    // The mix is for one channel but the format has two. Nothing may be appended, so the size
    // stays at the 2 left by the call before.
    AppendStereo(std::vector<uint8_t>(8, 0), f, StereoMix(1, 0), out);
    EXPECT_EQ(out.size(), 2u);
}

} // namespace
} // namespace ob::route
