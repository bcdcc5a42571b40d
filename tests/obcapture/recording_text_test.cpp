/*
 * Checks the helpers that compute the sizes and texts of a recording: the byte target, the peak
 * level, the progress line, and the descriptions of formats, errors and line names. They take
 * their input as arguments and return a value, so no file or device is needed. Progress, format
 * and error texts are mostly compared whole, which makes their spacing and digits part of what
 * callers can rely on.
 */
#include "tools/obcapture/recording_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace ob::capture {
namespace {

TEST(TargetBytes, WholeFramesOfTheFormat) {
    EXPECT_EQ(TargetBytes(10.0, {48000, 2, 16}), 1920000u);
    EXPECT_EQ(TargetBytes(0.5, {11025, 1, 16}), 5512u * 2u); // half a frame dropped
    EXPECT_EQ(TargetBytes(1.0, {44100, 2, 24}), 44100u * 6u);
    EXPECT_EQ(TargetBytes(0.0, {48000, 2, 16}), 0u);
    // No channels means a frame of 0 bytes; the answer is 0, with no division by it.
    EXPECT_EQ(TargetBytes(1.0, {48000, 0, 16}), 0u);
}

TEST(TargetBytes, StaysInsideOneWavFileAndOnAFrame) {
    const tools::PcmFormat f{192000, 8, 32}; // 6 MB/s: an hour passes 4 GiB
    // The hour would take 192000 * 32 * 3600 = 22118400000 bytes, too many for the 32-bit result,
    // so the limit has to apply before the value is narrowed. The checks below pin it to the last
    // whole frame under that limit.
    const uint32_t t = TargetBytes(3600.0, f);
    EXPECT_LE(t, tools::kMaxWavDataBytes);
    EXPECT_EQ(t % f.BlockAlign(), 0u);
    EXPECT_GT(t, tools::kMaxWavDataBytes - f.BlockAlign());
}

TEST(PeakDbfs16, LevelsOfKnownSamples) {
    const std::vector<uint8_t> silence(64, 0);
    EXPECT_DOUBLE_EQ(PeakDbfs16(silence), -96.0);
    // The magnitude 32768 does not fit a 16-bit integer, so the peak needs a wider type.
    const std::vector<uint8_t> full = {0x00, 0x80, 0x00, 0x00}; // -32768
    EXPECT_NEAR(PeakDbfs16(full), 0.0, 1e-9);
    const std::vector<uint8_t> half = {0x00, 0x40, 0x00, 0xC0}; // 16384, -16384
    EXPECT_NEAR(PeakDbfs16(half), -6.02, 0.01);
    const std::vector<uint8_t> oddTail = {0x00, 0x00, 0x7F}; // the lone byte is no sample
    EXPECT_DOUBLE_EQ(PeakDbfs16(oddTail), -96.0);
    const std::vector<uint8_t> one = {0x01, 0x00};
    // The smallest non-zero sample gives 20 * log10(1 / 32768), still above the -96 reported for
    // silence.
    EXPECT_DOUBLE_EQ(PeakDbfs16(one), -90.30899869919435);
}

TEST(FormatProgress, ShowsTimeBarBytesAndLevel) {
    EXPECT_EQ(FormatProgress(2.5, 10.0, 480000, -6.0),
              "  2.5 / 10.0 s [#####...............]     480000 bytes  peak  -6.0 dBFS");
    // 12 of 10 seconds would fill 24 marks; the bar stops at its 20.
    const std::string over = FormatProgress(12.0, 10.0, 1, -96.0);
    EXPECT_NE(over.find("[####################]"), std::string::npos);
}

TEST(DescribeFormat, RateChannelsBits) {
    EXPECT_EQ(DescribeFormat({44100, 2, 16}), "44100 Hz, 2 ch, 16 bit");
}

TEST(LineNumberOfFriendlyName, OnlyExactNamesOfOurLines) {
    struct Case {
        const wchar_t* name;
        int line;
    };
    const Case cases[] = {
        {L"Obrisk Audio Capture x64", 1},
        {L"Obrisk Audio Capture x64 (Line:2)", 2},
        {L"Obrisk Audio Capture x64 (Line:3)", 3},
        {L"Obrisk Audio Capture x64 (Line:4)", 4},
        {L"obrisk audio capture x64", 0},
        {L"Obrisk Audio Capture x64 ", 0},
        {L"Obrisk Audio Capture x64 (Line:5)", 0},
        {L"In: default", 0},
        {L"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LineNumberOfFriendlyName(c.name), c.line);
    }
}

TEST(DescribeHresult, NamesKnownCodes) {
    EXPECT_EQ(DescribeHresult(0x80040217u), "0x80040217 (VFW_E_CANNOT_CONNECT)");
    EXPECT_EQ(DescribeHresult(0x80070491u), "0x80070491 (ERROR_NO_MATCH)");
    EXPECT_EQ(DescribeHresult(0x12345678u), "0x12345678");
}

} // namespace
} // namespace ob::capture
