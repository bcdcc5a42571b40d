/*
 * Checks the arithmetic from heard clicks to the printed latency report. MatchClicks pairs heard
 * clicks with published ones by level code and time, and its result feeds the figures that
 * FormatRunReport prints. The inputs are made by hand with round times, so each expected latency
 * can be worked out from the rows.
 */
#include "tools/oblatency/latency_figures.h"

#include "tools/oblatency/click_signal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace ob::latency;

// Click i becomes visible at 1.0 + 0.1 * i seconds, so click 64 appears at 7.4 s.
std::vector<Publication> EveryTenthOfASecond(uint64_t count) {
    std::vector<Publication> p;
    for (uint64_t i = 0; i < count; ++i) {
        p.push_back(Publication{i, 1.0 + 0.1 * static_cast<double>(i)});
    }
    return p;
}

// The level carries just the index modulo kClickCodes, so Heard(64, t) and Heard(0, t) differ in
// nothing but their times. Buffer and offset stay 0.
HeardClick Heard(uint64_t index, double heardS) {
    return HeardClick{0, 0, ClickLevel(index), heardS};
}

// Codes repeat every kClickCodes clicks: a heard click is the latest published one with its code.
TEST(LatencyFigures, MatchesByCodeAndTime) {
    const auto published = EveryTenthOfASecond(200);
    const std::vector<HeardClick> heard = {
        Heard(0, 1.012),   // 12 ms
        Heard(1, 1.115),   // 15 ms
        Heard(64, 7.42),   // click 64, visible at 7.4 s: 20 ms (click 0 had the code too)
        Heard(130, 14.05), // 50 ms
    };
    // Click 130 shares its code with 2 and 66, visible at 1.2 s and 7.6 s. At 14.05 s the latest
    // candidate is 130, visible at 14.0 s, hence 50 ms.
    const ClickMatch m = MatchClicks(heard, published);
    ASSERT_EQ(m.latenciesMs.size(), 4u);
    EXPECT_NEAR(m.latenciesMs[0], 12, 1e-6);
    EXPECT_NEAR(m.latenciesMs[1], 15, 1e-6);
    EXPECT_NEAR(m.latenciesMs[2], 20, 1e-6);
    EXPECT_NEAR(m.latenciesMs[3], 50, 1e-6);
    EXPECT_EQ(m.unreadable, 0u);
    EXPECT_EQ(m.repeated, 0u);
    // Clicks 2 to 129 but 64 were never heard.
    EXPECT_EQ(m.missed, 127u);
    // Times are shown relative to the given start of 1.0 s. Each line has 27 characters, so 54
    // cover the first two.
    EXPECT_EQ(FormatHeardClicks(m, 1.0).substr(0, 54),
              "click at 0.012 s: 12.00 ms\nclick at 0.115 s: 15.00 ms\n");
}

TEST(LatencyFigures, CountsWhatCannotBeMatched) {
    const auto published = EveryTenthOfASecond(10);
    std::vector<HeardClick> heard = {
        Heard(0, 0.5),               // before anything was visible
        HeardClick{0, 0, 5000, 1.5}, // a level that names no click
        Heard(9, 1.35),              // its code belongs to no click visible yet
        Heard(2, 1.21),              // 10 ms
        Heard(2, 1.31),              // the same click again: the source went back
        Heard(3, 1.30),              // 0 ms
    };
    const ClickMatch m = MatchClicks(heard, published);
    EXPECT_EQ(m.unreadable, 3u);
    // The repeat still yields a latency: 1.31 s less 1.2 s is 110 ms.
    EXPECT_EQ(m.repeated, 1u);
    // Clicks 0 and 1 lie before the first matched one and do not count as missed.
    EXPECT_EQ(m.missed, 0u);
    ASSERT_EQ(m.latenciesMs.size(), 3u);
    EXPECT_NEAR(m.latenciesMs[0], 10, 1e-6);
    EXPECT_NEAR(m.latenciesMs[1], 110, 1e-6);
    EXPECT_NEAR(m.latenciesMs[2], 0, 1e-6);
}

TEST(LatencyFigures, ReportsFiguresAndRates) {
    RunFigures f;
    f.bufferMs = 5;
    f.seconds = 60;
    f.driftPpm = -5000;
    f.soundAfterS = 0.2;
    f.soundSeconds = 30;
    f.bufferBytes = 960;
    f.published = 4;
    f.scan.firstSoundS = 1;
    f.scan.buffers = 6001;
    f.scan.silentBeforeSound = 1;
    f.scan.silentAfterSound = 3;
    f.scan.jumps = 1;
    // Unsorted on purpose of the figures: in order they are 10, 12, 14, 30, and p50 is the lower
    // middle value 12, not the mean 13.
    f.match.latenciesMs = {14, 10, 12, 30};
    f.streamCpuShare = 0.0123;
    f.settingsNote = "iDefaultAllocatorMS=5 in C:\\m\\ObAudioCapture.ini";
    const std::string r = FormatRunReport(f);
    EXPECT_NE(r.find("5-ms buffers at 48000 Hz, host drift -5000 ppm, 60 s"), std::string::npos)
        << r;
    EXPECT_NE(r.find("settings: iDefaultAllocatorMS=5 in C:\\m\\ObAudioCapture.ini"),
              std::string::npos)
        << r;
    // The silent buffer before the first sound is taken off: 6001 - 1.
    EXPECT_NE(r.find("6000 buffers of 960 bytes"), std::string::npos) << r;
    EXPECT_NE(r.find("latency ms: p50 12.00  p99 30.00  max 30.00  min 10.00"), std::string::npos)
        << r;
    // Rates use the 30 s with sound, not the 60 s of the run: 3 in half a minute is 6.0.
    EXPECT_NE(r.find("resyncs 1 (2.0 per minute), muon buffers 3 (6.0 per minute)"),
              std::string::npos)
        << r;
    // The host thread's share was never set, so it prints as "?".
    EXPECT_NE(r.find("streaming thread 1.23 % of a core, host thread ?"), std::string::npos) << r;

    // A negative time means that no sound was ever heard.
    f.scan.firstSoundS = -1;
    f.scan.silentBeforeSound = 200;
    EXPECT_NE(FormatRunReport(f).find("no sound: the line never linked to the host (200 silent"),
              std::string::npos);
    // No time with sound gives a rate of 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(PerMinute(5, 0), 0);
}

} // namespace
