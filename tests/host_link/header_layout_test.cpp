/*
 * Forms the shared names and fills a raw header image by hand, then checks what the formatting and
 * reading functions make of them. The offsets are written as numbers, not taken from the header's
 * constants, so moving a field by mistake fails here instead of between processes that share the
 * header.
 */
#include "host_link/audio_header.h"
#include "host_link/header_checks.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(HeaderNames, FormsTheLineAndMutexNames) {
    char name[ob::kMappingNameChars];
    ob::FormatHeaderMappingName(0, name);
    EXPECT_STREQ(name, "ObAudioCaptureHeader(0)");
    ob::FormatHeaderMappingName(3, name);
    EXPECT_STREQ(name, "ObAudioCaptureHeader(3)");
    char mutexName[ob::kMutexNameChars];
    ob::FormatMutexName(name, mutexName);
    EXPECT_STREQ(mutexName, "ObAudioCaptureHeader(3)_mutex");
}

// 255 characters, the 6 of the suffix and the NUL need 262, which the mutex name buffer must hold.
TEST(HeaderNames, MutexOfALongestNameFits) {
    const std::string longest(255, 'n');
    char mutexName[ob::kMutexNameChars];
    ob::FormatMutexName(longest.c_str(), mutexName);
    EXPECT_EQ(std::string(mutexName), longest + "_mutex");
}

// The loads read the little-endian bytes at the pinned offsets, not some other layout.
TEST(HeaderLayout, LoadsReadTheBytesAtTheirOffsets) {
    alignas(8) uint8_t bytes[ob::kAudioHeaderBytes] = {};
    // Shifting stores the low byte first whatever the machine's own order: 1924 = 0x0784 becomes
    // 84 07 00 00.
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    put32(4, 230);
    put32(12, 1);
    put32(20, 192000);
    put32(24, 1924);
    put32(36, 80);
    put32(40, 200000);
    // This 16-bit field needs only its low byte set, as the array starts zeroed.
    bytes[310] = 2;
    put32(312, 44100);
    put32(316, 176400);
    bytes[320] = 4;
    bytes[322] = 16;
    std::memcpy(bytes + 48, "Data", 5);

    const ob::CycleFields c = ob::ReadCycleFields(bytes);
    EXPECT_EQ(c.ready, 1);
    EXPECT_EQ(c.ringSize, 192000u);
    EXPECT_EQ(c.writePosition, 1924u);
    EXPECT_EQ(c.blockAlign, 4);
    EXPECT_EQ(c.avgBytesPerSec, 176400u);

    const ob::LinkFields l = ob::ReadLinkFields(bytes);
    EXPECT_EQ(l.formatVersion, 230);
    EXPECT_EQ(l.format.nChannels, 2);
    EXPECT_EQ(l.format.nSamplesPerSec, 44100u);
    EXPECT_EQ(l.format.wBitsPerSample, 16);
    EXPECT_STREQ(l.dataMappingName, "Data");

    const ob::HostFormat h = ob::ReadHostFormat(bytes);
    EXPECT_EQ(h.sampleRate, 44100u);
    EXPECT_EQ(h.channels, 2);
    EXPECT_EQ(h.bitsPerSample, 16);
    EXPECT_EQ(h.avgTimePerFrame, 200000);
    EXPECT_EQ(h.delayMs, 80u);
}

} // namespace
