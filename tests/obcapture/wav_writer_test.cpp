/*
 * Checks the WAV header builder and the writer that stores PCM data behind that header. A
 * WavWriter goes through Open, then Write calls, then Close or its destructor; only after that do
 * the sizes in the file match the data, so the tests read it back at that point. MakeWavHeader is
 * first checked field by field at fixed offsets, and later tests use its result as the expected
 * header.
 */
#include "tools/common/wav_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace ob::tools {
namespace {

uint32_t Get32(const uint8_t* p) {
    // Builds the little-endian value byte by byte, so alignment and host byte order do not matter.
    // The top byte is made unsigned first: as an int, a value of 0x80 or more shifted by 24 would
    // reach the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A file that cannot be opened gives an empty vector, so the size checks have to come before any
// indexing.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class TempFile : public ::testing::Test {
protected:
    std::string path_ = ::testing::TempDir() + "obcapture_wav_test_" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
    void TearDown() override { std::remove(path_.c_str()); }
};

TEST(WavHeader, CanonicalFieldsFor48kStereo16) {
    const auto h = MakeWavHeader({48000, 2, 16}, 1920);
    EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes, plus the
    // data.
    EXPECT_EQ(Get32(&h[4]), 36u + 1920u);
    EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Get32(&h[16]), 16u);
    EXPECT_EQ(Get16(&h[20]), 1u);
    EXPECT_EQ(Get16(&h[22]), 2u);
    EXPECT_EQ(Get32(&h[24]), 48000u);
    // Bytes per second: 48000 frames of 2 channels * 2 bytes.
    EXPECT_EQ(Get32(&h[28]), 192000u);
    EXPECT_EQ(Get16(&h[32]), 4u);
    EXPECT_EQ(Get16(&h[34]), 16u);
    EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "data");
    EXPECT_EQ(Get32(&h[40]), 1920u);
}

TEST(WavHeader, OddDataCountsItsPadByteInTheRiffSize) {
    const auto h = MakeWavHeader({11025, 1, 8}, 11025);
    // Chunks are aligned to even offsets, so 11025 bytes need one more. The RIFF size counts it,
    // while the data size below stays at the real 11025.
    EXPECT_EQ(Get32(&h[4]), 36u + 11025u + 1u);
    EXPECT_EQ(Get32(&h[40]), 11025u);
    EXPECT_EQ(Get16(&h[32]), 1u);
    EXPECT_EQ(Get32(&h[28]), 11025u);
}

TEST_F(TempFile, WritesDataAndPatchesSizesAtClose) {
    WavWriter w;
    ASSERT_TRUE(w.Open(path_, {44100, 2, 16}));
    const std::vector<uint8_t> a(1764, 0x11);
    // A different fill value from the first block, so the first and last data bytes show that both
    // were stored in order.
    const std::vector<uint8_t> b(400, 0x22);
    EXPECT_TRUE(w.Write(a));
    EXPECT_TRUE(w.Write(b));
    EXPECT_EQ(w.DataBytes(), 2164u);
    EXPECT_TRUE(w.Close());
    EXPECT_FALSE(w.IsOpen());
    const auto bytes = ReadAll(path_);
    ASSERT_EQ(bytes.size(), kWavHeaderBytes + 2164u);
    const auto expected = MakeWavHeader({44100, 2, 16}, 2164);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
    EXPECT_EQ(bytes[kWavHeaderBytes], 0x11);
    EXPECT_EQ(bytes.back(), 0x22);
}

TEST_F(TempFile, OddDataGetsAPadByte) {
    WavWriter w;
    ASSERT_TRUE(w.Open(path_, {8000, 1, 8}));
    // Three one-byte frames leave an odd length. Their value differs from 0, so the last byte of
    // the file is clearly the pad and not audio.
    const std::vector<uint8_t> a(3, 0x80);
    EXPECT_TRUE(w.Write(a));
    EXPECT_TRUE(w.Close());
    const auto bytes = ReadAll(path_);
    ASSERT_EQ(bytes.size(), kWavHeaderBytes + 4u);
    EXPECT_EQ(Get32(&bytes[40]), 3u);
    EXPECT_EQ(bytes.back(), 0);
}

TEST_F(TempFile, DestructorClosesWithRealSizes) {
    {
        // The inner scope ends without a call to Close, leaving the sizes to the destructor.
        WavWriter w;
        ASSERT_TRUE(w.Open(path_, {48000, 2, 16}));
        const std::vector<uint8_t> a(8, 1);
        EXPECT_TRUE(w.Write(a));
    }
    const auto bytes = ReadAll(path_);
    ASSERT_EQ(bytes.size(), kWavHeaderBytes + 8u);
    EXPECT_EQ(Get32(&bytes[40]), 8u);
}

TEST_F(TempFile, EmptyRecordingIsAValidFile) {
    WavWriter w;
    ASSERT_TRUE(w.Open(path_, {48000, 2, 16}));
    EXPECT_TRUE(w.Close());
    const auto bytes = ReadAll(path_);
    ASSERT_EQ(bytes.size(), kWavHeaderBytes);
    EXPECT_EQ(Get32(&bytes[4]), 36u);
}

TEST_F(TempFile, RefusesUnusableFormatsAndClosedUse) {
    WavWriter w;
    EXPECT_FALSE(w.Open(path_, {48000, 0, 16}));
    EXPECT_FALSE(w.Open(path_, {48000, 2, 0}));
    EXPECT_FALSE(w.Open(path_, {0, 2, 16}));
    const std::vector<uint8_t> a(4, 0);
    // The refused Open calls leave the writer closed, and both Write and Close report that as
    // false.
    EXPECT_FALSE(w.Write(a));
    EXPECT_FALSE(w.Close());
}

TEST(WavWriter, ReportsAFileThatCannotBeCreated) {
    WavWriter w;
    EXPECT_FALSE(w.Open(::testing::TempDir() + "no-such-folder-obcapture/x.wav", {48000, 2, 16}));
    EXPECT_FALSE(w.IsOpen());
}

TEST(WavWriter, WritesAHeaderWithTheFinalSizes) {
    const std::string path = ::testing::TempDir() + "ob_wav_writer_test.wav";
    {
        WavWriter w;
        ASSERT_TRUE(w.Open(path, {48000, 2, 16}));
        const uint8_t audio[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_TRUE(w.Write(std::span(audio, 8)));
        // Repeats the first four bytes, making 12 in all and 4 the last value in the file.
        ASSERT_TRUE(w.Write(std::span(audio, 4)));
        ASSERT_TRUE(w.Close());
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Larger than the 56 bytes expected, so a file that is too long shows in the count.
    uint8_t bytes[64] = {};
    const size_t n = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    std::remove(path.c_str());
    ASSERT_EQ(n, 56u);
    const auto expected = MakeWavHeader({48000, 2, 16}, 12);
    EXPECT_EQ(std::memcmp(bytes, expected.data(), 44), 0);
    EXPECT_EQ(std::memcmp(bytes, "RIFF", 4), 0);
    EXPECT_EQ(bytes[4], 48); // 36 + 12
    // 192000 is 0x02EE00, so three bytes hold it.
    EXPECT_EQ(bytes[28] | bytes[29] << 8 | bytes[30] << 16, 192000);
    EXPECT_EQ(bytes[32], 4);
    EXPECT_EQ(bytes[40], 12);
    EXPECT_EQ(bytes[44], 1);
    // Offset 55 is 44 + 8 + 3, the end of the second write.
    EXPECT_EQ(bytes[55], 4);
}

} // namespace
} // namespace ob::tools
