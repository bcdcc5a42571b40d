// The measuring tool's command line and figures.
#include "tools/obmeasure/measure_options.h"
#include "tools/obmeasure/measure_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ob::tools {
namespace {

// Takes the list by value because it puts a program name in front, where argv[0] belongs.
bool Parse(std::vector<const char*> args, MeasureOptions& o, std::string& error) {
    args.insert(args.begin(), "obmeasure");
    return ParseMeasureOptions(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(MeasureOptionsTest, ValuesAndDefaults) {
    MeasureOptions o;
    std::string error;
    ASSERT_TRUE(Parse({}, o, error));
    EXPECT_EQ(o.line, 1);
    EXPECT_EQ(o.seconds, 10);
    EXPECT_TRUE(o.launchHost);

    // The value -5000 starts with a dash and must still be read as a value, not as an option.
    ASSERT_TRUE(
        Parse({"--line", "3", "--seconds", "60", "--drift-ppm", "-5000", "--settle", "2", "--log"},
              o, error));
    EXPECT_EQ(o.line, 3);
    EXPECT_EQ(o.seconds, 60);
    EXPECT_EQ(o.driftPpm, -5000);
    EXPECT_EQ(o.settleS, 2);
    EXPECT_TRUE(o.log);

    ASSERT_TRUE(Parse({"--no-launch"}, o, error));
    EXPECT_FALSE(o.launchHost);

    ASSERT_TRUE(
        Parse({"--line", "2", "--lines", "3", "--rate", "44100", "--buffer-ms", "5"}, o, error));
    EXPECT_EQ(o.lines, 3);
    EXPECT_EQ(o.rate, 44100);
    EXPECT_EQ(o.bufferMs, 5);
}

TEST(MeasureOptionsTest, BadCommandLinesNameTheOption) {
    // Covers values out of range, numbers that are not whole, a missing value, an unknown option,
    // and options that are valid alone but not together.
    const std::vector<std::vector<const char*>> bad = {
        {"--line", "5"},    {"--line", "1.5"},      {"--line"},
        {"--seconds", "0"}, {"--drift-ppm", "2e5"}, {"--drift-ppm", "x"},
        {"--settle", "-1"}, {"--frobnicate"},       {"--host", "h.exe", "--no-launch"},
        {"--lines", "0"},   {"--lines", "5"},       {"--line", "3", "--lines", "3"},
        {"--rate", "7999"}, {"--buffer-ms", "0"},   {"--buffer-ms", "1001"},
    };
    for (const auto& args : bad) {
        // Fresh for each case, so a message left by an earlier one cannot satisfy the check.
        MeasureOptions o;
        std::string error;
        EXPECT_FALSE(Parse(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(MeasureSummaryTest, NearestRankFigures) {
    std::vector<double> delays;
    // Filled in descending order, so the figures come out right only if the function orders the
    // values itself.
    for (int i = 100; i >= 1; --i) {
        delays.push_back(i);
    }
    const DelayFigures f = SummariseDelays(delays, 10);
    EXPECT_EQ(f.count, 100u);
    // Nearest rank picks a value from the list: rank 50 of 100 is 50, where averaging the middle
    // two would give 50.5. Over 10-ms buffers that makes 5 buffers.
    EXPECT_EQ(f.medianMs, 50);
    EXPECT_EQ(f.p99Ms, 99);
    EXPECT_EQ(f.maxMs, 100);
    EXPECT_EQ(f.medianBuffers, 5);

    std::vector<double> none;
    EXPECT_EQ(SummariseDelays(none, 10).count, 0u);
}

TEST(MeasureSummaryTest, CountsAfterTheFirstLinkAndAfterSettling) {
    // Settling is counted from time 0, not from the first link at 0.01, and includes its end: the
    // cycle at 1.00 is already steady.
    MeasureSummary s(1.0);
    auto cycle = [](double t, bool linked, int percent, bool muon = false, bool resync = false) {
        return CycleObservation{t,       linked, linked, muon, resync, false,
                                percent, 4800u,  1920u,  10.0, false,  t * 10};
    };
    s.Add(cycle(0.00, false, 100)); // before the link: counted nowhere but the total
    s.Add(cycle(0.01, true, 100, false, true));
    s.Add(cycle(0.02, true, 99, true));
    s.Add(cycle(1.00, true, 99));
    s.Add(cycle(1.01, true, 101));
    // Alone in setting the let-go, discontinuity and host stall counts below; its 0 source bytes
    // also add a delay of 0 ms.
    s.Add(CycleObservation{1.02, true, false, false, false, true, 100, 0, 1920, 10.0, true, 10.2});

    EXPECT_EQ(s.Cycles(), 6u);
    EXPECT_DOUBLE_EQ(s.FirstLinkS(), 0.01);
    // The linking cycle itself counts, which is why its resync shows up here.
    EXPECT_EQ(s.AfterFirstLink().cycles, 5u);
    EXPECT_EQ(s.AfterFirstLink().resyncs, 1u);
    EXPECT_EQ(s.AfterFirstLink().muon, 1u);
    EXPECT_EQ(s.Steady().cycles, 3u);
    // The resync at 0.01 and the muon cycle at 0.02 both fall before the settling time ends.
    EXPECT_EQ(s.Steady().resyncs, 0u);
    EXPECT_EQ(s.Steady().muon, 0u);
    EXPECT_EQ(s.Steady().letGo, 1u);
    EXPECT_EQ(s.Steady().discontinuities, 1u);
    EXPECT_EQ(s.Steady().hostStalls, 1u);
    // Slot 0 holds 99 percent and slot 2 holds 101, one steady cycle each.
    EXPECT_EQ(s.Steady().percent[0], 1u);
    EXPECT_EQ(s.Steady().percent[2], 1u);
    const DelayFigures d = s.SteadyDelays();
    EXPECT_EQ(d.count, 3u);
    // 4800 / 1920 * 10 ms is 25 ms; the steady delays are 0, 25 and 25, and the second of three is
    // the median.
    EXPECT_DOUBLE_EQ(d.medianMs, 25.0); // 4800 bytes of 1920-byte, 10-ms buffers
    // Lateness of the three steady cycles: 10.0, 10.1 and 10.2 ms.
    const DelayFigures late = s.SteadyLateness();
    EXPECT_DOUBLE_EQ(late.medianMs, 10.1);
    EXPECT_DOUBLE_EQ(late.maxMs, 10.2);
    const std::string report = s.Report(0.15);
    EXPECT_NE(report.find("lateness ms: median 10.10, p99 10.20, max 10.20"), std::string::npos);
    EXPECT_NE(report.find("schedule resets: 1"), std::string::npos);
    EXPECT_NE(report.find("cpu: 15.0 % of one core"), std::string::npos);
    // A negative CPU share leaves the line out of the report altogether.
    EXPECT_EQ(s.Report(-1).find("cpu:"), std::string::npos);
}

} // namespace
} // namespace ob::tools
