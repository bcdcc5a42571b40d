/*
 * Checks the arithmetic that turns a duration and a sample format into a buffer size, then the
 * format table that relies on it. Tables are built from defaults, from settings or from a host's
 * format, and their rows and current entry are compared with byte counts worked out by hand. Later
 * tests change the current rate through SetRate and look at both the returned result and the entry
 * left behind, since a refused change must leave the entry as it was. The last test reads the
 * current entry while a second thread changes it. Durations are in units of 100 ns, so 100000 is
 * 10 ms.
 */
#include "stream/format_math.h"
#include "stream/format_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using ob::FormatEntry;
using ob::FormatTable;
using ob::HostFormat;
using ob::SetRateResult;

// The checks are EXPECT, not ASSERT, so one wrong entry reports all its differing fields in a
// single run. The last three numbers are easy to mix up: duration in 100 ns units, buffer size in
// bytes, delay in milliseconds.
void ExpectEntry(const FormatEntry& e, uint32_t rate, uint32_t channels, uint32_t bits,
                 int64_t avgTimePerFrame, uint32_t bufferBytes, uint32_t delayMs) {
    EXPECT_EQ(e.sampleRate, rate);
    EXPECT_EQ(e.channels, channels);
    EXPECT_EQ(e.bitsPerSample, bits);
    EXPECT_EQ(e.avgTimePerFrame, avgTimePerFrame);
    EXPECT_EQ(e.bufferBytes, bufferBytes);
    EXPECT_EQ(e.delayMs, delayMs);
}

bool SameEntry(const FormatEntry& a, const FormatEntry& b) {
    return a.sampleRate == b.sampleRate && a.channels == b.channels &&
           a.bitsPerSample == b.bitsPerSample && a.avgTimePerFrame == b.avgTimePerFrame &&
           a.bufferBytes == b.bufferBytes && a.delayMs == b.delayMs;
}

TEST(FormatMath, TruncatesAtEveryStep) {
    EXPECT_EQ(ob::BlockAlign(2, 16), 4u);
    EXPECT_EQ(ob::BlockAlign(1, 12), 1u);
    // Channels are multiplied by bits before the division: 3 * 20 = 60 bits give 7 bytes. Rounding
    // each sample down first would give 3 * 2 = 6.
    EXPECT_EQ(ob::BlockAlign(3, 20), 7u);
    EXPECT_EQ(ob::FramesPerBuffer(100000, 11025), 110u); // the quarter frame is dropped
    EXPECT_EQ(ob::FramesPerBuffer(100000, 22050), 220u); // and the half
    // The duration is cut to whole milliseconds before the rate is applied. Multiplying first
    // would give 527 frames instead of 480.
    EXPECT_EQ(ob::FramesPerBuffer(109999, 48000), 480u); // 10.9999 ms counts as 10
    EXPECT_EQ(ob::FramesPerBuffer(100000, 44100), 441u);
    EXPECT_EQ(ob::BufferBytes(441, 4), 1764u);
    // The 32-bit rate product wraps by the rule; the checked form refuses it instead.
    EXPECT_EQ(ob::FramesPerBuffer(30000 * ob::kUnitsPerMs, 192000),
              static_cast<uint32_t>(30000u * 192000u) / 1000u);
}

TEST(FormatMath, CheckedBufferBytesRefusesWhatCannotMakeABuffer) {
    EXPECT_EQ(ob::CheckedBufferBytes(100000, 44100, 2, 16), 1764u);
    // Close to the upper limit: 20000 ms * 192000 = 3840000000 still fits 32 unsigned bits. That
    // makes 3840000 frames of 4 bytes.
    EXPECT_EQ(ob::CheckedBufferBytes(200000000, 192000, 2, 16), 15360000u); // 20 s
    struct Case {
        int64_t avgTimePerFrame;
        uint32_t rate, channels, bits;
    } const refused[] = {
        {100000, 0, 2, 16},               // rate 0
        {9999, 48000, 2, 16},             // under a millisecond
        {-100000, 48000, 2, 16},          // negative duration
        {100000, 99, 2, 16},              // 10 ms at 99 Hz: no whole frame
        {100000, 48000, 0, 16},           // no bytes per frame
        {100000, 48000, 1, 4},            // half a byte per frame
        {300000000, 192000, 2, 16},       // 30 s: the rate product leaves 32 bits
        {100000, 1073741824, 2, 16},      // bytes per second leave 32 bits
        {int64_t{1} << 45, 48000, 2, 16}, // milliseconds leave 32 bits
        {100000, 48000, 65536, 16},       // channels do not fit the wave format
        {100000, 48000, 8192, 64},        // block align does not fit 16 bits
    };
    // A refusal is the absence of a value, not a size of 0, so a result holding 0 would fail here.
    for (const auto& c : refused) {
        EXPECT_FALSE(ob::CheckedBufferBytes(c.avgTimePerFrame, c.rate, c.channels, c.bits))
            << c.avgTimePerFrame << " " << c.rate << " " << c.channels << " " << c.bits;
    }
}

TEST(FormatTable, DefaultRows) {
    const FormatTable table;
    // Frames are rounded down before the 4 bytes per frame are applied: 11025 Hz for 10 ms is 110
    // frames and 440 bytes, not 441.
    const uint32_t bytes[] = {1920, 440, 880, 1764, 1920, 3840, 7680};
    for (int i = 0; i < ob::kFormatRowCount; ++i) {
        ExpectEntry(table.Row(i), ob::kRateTable[static_cast<size_t>(i)], 2, 16, 100000, bytes[i],
                    100);
    }
    // Row 4 repeats the rate of row 0, so a rate alone does not identify a row.
    EXPECT_EQ(table.Row(4).sampleRate, 48000u);
    EXPECT_FALSE(table.FormatFromHost());
    ExpectEntry(table.Current(), 48000, 2, 16, 100000, 1920, 100);
}

TEST(FormatTable, BuildsFromTheSettings) {
    // 20 ms and a delay of 250 reach each row checked here. At 11025 Hz that is 220.5 frames, cut
    // to 220, hence 880 bytes.
    const FormatTable table(ob::FilterSettings{20, 250, 0});
    ExpectEntry(table.Row(0), 48000, 2, 16, 200000, 3840, 250);
    ExpectEntry(table.Row(1), 11025, 2, 16, 200000, 880, 250);
    ExpectEntry(table.Current(), 48000, 2, 16, 200000, 3840, 250);
}

// Durations are held between 1 ms and 20000 ms. The upper end keeps the fastest row computable, as
// 20000 * 192000 still fits 32 bits; the lower end leaves 11 frames at 11025 Hz.
TEST(FormatTable, ConfinesABufferDurationOutOfRange) {
    struct Case {
        int32_t ms;
        int64_t avgTimePerFrame;
    } const cases[] = {{0, 10000}, {-5, 10000}, {INT32_MAX, 200000000}, {20001, 200000000}};
    for (const auto& c : cases) {
        const FormatTable table(ob::FilterSettings{c.ms, 100, 0});
        for (const auto& row : table.Rows()) {
            EXPECT_EQ(row.avgTimePerFrame, c.avgTimePerFrame) << c.ms;
            EXPECT_EQ(row.bufferBytes,
                      ob::CheckedBufferBytes(c.avgTimePerFrame, row.sampleRate, 2, 16).value_or(0))
                << c.ms;
            // Needed beside the comparison above: if the size were refused, value_or(0) would
            // expect 0, and a row holding 0 would pass unnoticed.
            EXPECT_GT(row.bufferBytes, 0u);
        }
    }
}

// 882 frames of 2 bytes make 1764 bytes, the same size as 10 ms of 44100 Hz stereo. The size alone
// therefore cannot tell the two formats apart, and the tests compare the other fields too.
constexpr HostFormat kHost{44100, 1, 16, 200000, 60}; // mono, 20 ms, delay 60

// Row 0 becomes the host's format. The other rows keep their own rates but take the host's
// channels, bits, duration and delay, which override the settings passed beside it.
TEST(FormatTable, SeededFromTheHost) {
    const FormatTable table(ob::FilterSettings{}, kHost);
    EXPECT_TRUE(table.FormatFromHost());
    ExpectEntry(table.Row(0), 44100, 1, 16, 200000, 1764, 60);
    const uint32_t bytes[] = {1764, 440, 882, 1764, 1920, 3840, 7680}; // 20 ms of mono
    // Starts at 1 because row 0 now has the host's 44100 Hz and no longer the first rate of the
    // table.
    for (int i = 1; i < ob::kFormatRowCount; ++i) {
        ExpectEntry(table.Row(i), ob::kRateTable[static_cast<size_t>(i)], 1, 16, 200000, bytes[i],
                    60);
    }
    EXPECT_TRUE(SameEntry(table.Current(), table.Row(0)));
}

TEST(FormatTable, BufferBytesUseTheHostsChannelsAndBitsNotItsBlockAlign) {
    const FormatTable table(ob::FilterSettings{}, HostFormat{48000, 6, 24, 100000, 100});
    // 6 channels of 24 bits are 18 bytes per frame, so 480 frames need 8640 bytes.
    EXPECT_EQ(table.Row(0).bufferBytes, 480u * 18u);
    EXPECT_EQ(table.Row(1).bufferBytes, 110u * 18u);
}

TEST(FormatTable, AHostFormatThatCannotMakeABufferIsNotTaken) {
    const HostFormat broken[] = {
        {0, 2, 16, 100000, 100},        // rate 0
        {48000, 0, 16, 100000, 100},    // no channels
        {48000, 2, 0, 100000, 100},     // no bits
        {48000, 2, 16, 0, 100},         // no duration
        {48000, 2, 16, -100000, 100},   // negative duration
        {48000, 2, 16, 300000000, 100}, // 30 s: row 6 (192000 Hz) would overflow
    };
    // One row that cannot be sized is enough to refuse the host's format as a whole. In the last
    // case 48000 Hz would fit by itself (30000 * 48000 = 1440000000), yet the table falls back to
    // its defaults.
    for (const auto& host : broken) {
        const FormatTable table(ob::FilterSettings{}, host);
        EXPECT_FALSE(table.FormatFromHost()) << host.sampleRate << " " << host.avgTimePerFrame;
        ExpectEntry(table.Current(), 48000, 2, 16, 100000, 1920, 100);
    }
}

TEST(FormatTable, SetRateTakesOnlyTheRate) {
    FormatTable table;
    EXPECT_EQ(table.SetRate(44100), SetRateResult::Changed);
    ExpectEntry(table.Current(), 44100, 2, 16, 100000, 1764, 100);
    // The size follows the new rate: 10 ms at 8000 Hz is 80 frames, or 320 bytes.
    EXPECT_EQ(table.SetRate(8000), SetRateResult::Changed); // no row offers it
    ExpectEntry(table.Current(), 8000, 2, 16, 100000, 320, 100);
    EXPECT_EQ(table.Row(0).sampleRate, 48000u); // rows never change
}

TEST(FormatTable, SetRateRejectsARateThatCannotMakeABuffer) {
    FormatTable table;
    // Moves away from the default first, so that a rejection which reset the entry to 48000 Hz
    // would be noticed.
    ASSERT_EQ(table.SetRate(44100), SetRateResult::Changed);
    for (uint32_t rate : {0u, 99u, 1073741824u, 0xFFFFFFFFu}) {
        EXPECT_EQ(table.SetRate(rate), SetRateResult::Rejected) << rate;
        ExpectEntry(table.Current(), 44100, 2, 16, 100000, 1764, 100); // unchanged
    }
    // The lowest rate that works at 10 ms: 10 * 100 / 1000 is exactly one frame, while 99 Hz
    // rounds down to none.
    EXPECT_EQ(table.SetRate(100), SetRateResult::Changed); // one frame per buffer
    EXPECT_EQ(table.Current().bufferBytes, 4u);
}

TEST(FormatTable, SetRateUnderAHostSeededTableKeepsRowZero) {
    FormatTable table(ob::FilterSettings{}, kHost);
    // Rate 0 is in the list because the host's format takes precedence over the rate check: the
    // answer is KeptHostFormat, not Rejected.
    for (uint32_t rate : {8000u, 48000u, 0u}) {
        EXPECT_EQ(table.SetRate(rate), SetRateResult::KeptHostFormat);
        EXPECT_TRUE(SameEntry(table.Current(), table.Row(0)));
    }
}

// A reader copying current while another thread changes the rate sees one whole entry or the
// other, never a rate with the other entry's buffer bytes.
TEST(FormatTable, CurrentIsAConsistentCopyDuringChanges) {
    FormatTable table;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            table.SetRate(i % 2 ? 44100 : 8000);
        }
        done = true;
    });
    int reads = 0;
    // Reads until the writer is done, and at least 1000 times even if the writer finishes first.
    while (!done || reads < 1000) {
        const FormatEntry e = table.Current();
        // 1920 belongs to the initial 48000 Hz entry, which can be read until the writer makes its
        // first change.
        const uint32_t want = e.sampleRate == 44100 ? 1764 : e.sampleRate == 8000 ? 320 : 1920;
        ASSERT_EQ(e.bufferBytes, want) << e.sampleRate;
        ++reads;
    }
    writer.join();
}

} // namespace
