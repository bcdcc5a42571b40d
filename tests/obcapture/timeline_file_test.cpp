/*
 * Checks the timeline text, with its "b" lines for buffers and "s" lines for stats, and how
 * TimelineFile opens, appends and closes. The format functions end each line with a newline, and
 * the file puts a head line before the first. Exact text matters because a reader splits the
 * fields by position.
 */
#include "tools/obcapture/timeline_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace ob::capture {
namespace {

TEST(TimelineLines, CarryTheCounterToTheTenthOfAMicrosecond) {
    EXPECT_EQ(FormatBufferLine(2173.7341118, 0.01, 1920), "b 2173.7341118 0.0100000 1920\n");
    EXPECT_EQ(FormatBufferLine(0, -0.02, 0), "b 0.0000000 -0.0200000 0\n");
    // The shift gives 5021696 * 1024 = 5142216704, which needs more than 32 bits.
    EXPECT_EQ(FormatStatsLine(86400.5, 131, 5021696ull << 10), "s 86400.5000000 131 5142216704\n");
}

TEST(TimelineFile, WritesAHeadLineThenEachLineInOrder) {
    const std::string path = ::testing::TempDir() + "obcapture_timeline.txt";
    TimelineFile t;
    ASSERT_TRUE(t.Open(path));
    t.Buffer(1.5, 0.0, 1920);
    t.Stats(2.0, 7, 4096);
    t.Buffer(1.51, 0.01, 100);
    EXPECT_TRUE(t.Close());
    EXPECT_TRUE(t.Close()); // once closed, closing again changes nothing
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "# obcapture timeline: b ARRIVAL_S SAMPLE_S BYTES | s TIME_S HANDLES "
                          "PRIVATE_BYTES\n"
                          "b 1.5000000 0.0000000 1920\n"
                          "s 2.0000000 7 4096\n"
                          "b 1.5100000 0.0100000 100\n");
    std::remove(path.c_str());
}

TEST(TimelineFile, RefusesAFolderThatDoesNotExist) {
    TimelineFile t;
    EXPECT_FALSE(t.Open(::testing::TempDir() + "no-such-folder/timeline.txt"));
    EXPECT_FALSE(t.IsOpen());
    t.Buffer(1, 1, 1); // nothing to write to: ignored
    // A timeline that never opened has nothing to lose, so closing it succeeds.
    EXPECT_TRUE(t.Close());
}

} // namespace
} // namespace ob::capture
