// The run's log beside the test executable: the nine header lines, a wait line per poll while
// paused, and one cycle line per buffer, byte for byte.
#include "stream/fill_cycle.h"
#include "tests/fill_cycle/test_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace ob {
namespace {

using test::SampleBuffer;
using test::TestHost;

// Returns full paths, since a found entry holds only the bare file name. No match gives an empty
// list, which the switched-off case relies on.
std::vector<std::string> LogFilesBesideExe() {
    std::vector<std::string> files;
    WIN32_FIND_DATAA found;
    const std::string folder = test::ExeFolder();
    const HANDLE find = FindFirstFileA((folder + "\\ObAudioCap*.txt").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return files;
    }
    // FindFirstFileA has already filled in the first match, so it is stored before the next one is
    // asked for.
    do {
        files.push_back(folder + "\\" + found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return files;
}

// The wildcard takes every matching log in the folder, whichever run wrote it, so two copies of
// this test must not share a folder at the same time.
void RemoveLogFiles() {
    for (const std::string& f : LogFilesBesideExe()) {
        DeleteFileA(f.c_str());
    }
}

std::string ReadAll(const std::string& path) {
    // Binary mode keeps each "\r\n" as written; text mode on Windows would turn it into "\n" and
    // Lines() would find no line ends.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits on "\r\n" only. A text that ends with it gives no extra empty entry, because the loop
// stops once the position reaches the size: "a\r\nb\r\n" gives "a" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at)); // an unterminated tail shows as a bad line
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

class LogTest : public ::testing::Test {
protected:
    // Clears before the run as well as after it, since a file left by an aborted run would break
    // the checks for exactly one log.
    void SetUp() override {
        RemoveLogFiles();
        host.line = 3; // unlinked
        host.debugLog = 1;
    }
    void TearDown() override { RemoveLogFiles(); }

    FillCycle cycle;
    TestHost host;
    // At 48000 frames a second, 2 channels and 2 bytes a sample, 1920 bytes last 10 ms, the buffer
    // length behind all due times below.
    SampleBuffer sample{1920};
};

TEST_F(LogTest, HeaderWaitLinesAndOneCycleLinePerBuffer) {
    host.hasClock = true;
    host.streamTime = 0;
    ASSERT_EQ(cycle.OnThreadCreate(host), S_OK);
    ASSERT_TRUE(cycle.Log().IsOpen());

    host.pausedQueries = 3;
    // Stream time counts 100-ns units, so this is 200 ms before the start, and the advance of
    // 100000 is the 10 ms between the wait lines.
    host.streamTime = -2000000;
    host.advance = 100000;
    ASSERT_EQ(sample.Fill(cycle, host), S_OK); // waits three polls, then until 0
    host.streamTime = 150000;
    // A clock that stands still makes the logged times exact. Each time set from here on must be
    // at or past the buffer's due time, or the wait would never see it arrive.
    host.advance = 0;
    ASSERT_EQ(sample.Fill(cycle, host), S_OK); // half a buffer late
    host.streamTime = 200000;
    ASSERT_EQ(sample.Fill(cycle, host), S_OK); // on time
    host.streamTime = 400000;
    ASSERT_EQ(sample.Fill(cycle, host), S_OK); // one buffer late
    // Ending the thread closes the log, so the file is complete before it is read.
    ASSERT_EQ(cycle.OnThreadDestroy(), S_OK);
    EXPECT_FALSE(cycle.Log().IsOpen());

    const std::vector<std::string> files = LogFilesBesideExe();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_search(files[0], std::regex(R"(\\ObAudioCap\(\d{8}-\d{6}\)\.txt$)")))
        << files[0];
    const std::string text = ReadAll(files[0]);
    // On a shorter text, size() - 2 would wrap around and substr would throw.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    const std::vector<std::string> lines = Lines(text);
    // Nine header lines, three paused polls and four buffers. This has to be an ASSERT, as the
    // checks below index up to lines[15]; the wait from the last poll until 0 adds no line.
    ASSERT_EQ(lines.size(), 9u + 3u + 4u) << text;

    EXPECT_EQ(lines[0], "APP Name : Obrisk Audio Capture Ver4.11");
    // The text before the opening bracket is 11 characters long, so substr(11) below yields the
    // bracketed stamp that the file name must repeat.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(Date     : \(\d{8}-\d{6}\))")))
        << lines[1];
    // The file is named after the date line's text.
    EXPECT_NE(files[0].find("ObAudioCap" + lines[1].substr(11) + ".txt"), std::string::npos);
    EXPECT_EQ(lines[2], "Clock    : Stream Time");
    EXPECT_EQ(lines[3], "Sample         : 48000");
    EXPECT_EQ(lines[4], "Ch             : 2");
    EXPECT_EQ(lines[5], "Bit            : 16");
    EXPECT_EQ(lines[6], "AvgTimePerFrame: 100000");
    EXPECT_EQ(lines[7], "allocator_size : 1920");
    EXPECT_EQ(lines[8], "delay_ms       : 100");

    EXPECT_EQ(lines[9], "-200 ,state=1");
    EXPECT_EQ(lines[10], "-190 ,state=1");
    EXPECT_EQ(lines[11], "-180 ,state=1");

    const std::string unlinked = ":w=     0, r=     0, delay=    0(  0ms), percent=100, "
                                 "dst_size=1920, src_size=   0, muon=0";
    EXPECT_EQ(lines[12], "  0( 0.0 :  0.0)" + unlinked);
    // The figures are the time, then the time since the previous cycle and the lateness, all in
    // ms: 15 is 15 after 0 and 5 past the due time of 10.
    EXPECT_EQ(lines[13], " 15(15.0 :  5.0)" + unlinked);
    // Being 5 ms late did not move the schedule: this buffer is still due at 20, not 25.
    EXPECT_EQ(lines[14], " 20( 5.0 :  0.0)" + unlinked);
    // Due at 30 and run at 40, hence 10.0 late and 20.0 after the cycle before.
    EXPECT_EQ(lines[15], " 40(20.0 : 10.0)" + unlinked);
}

TEST_F(LogTest, CpuClockRunNamesItsClockAndLogsEveryBuffer) {
    host.hasClock = false;
    ASSERT_EQ(cycle.OnThreadCreate(host), S_OK);
    constexpr int kCycles = 25;
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_EQ(sample.Fill(cycle, host), S_OK);
    }
    ASSERT_EQ(cycle.OnThreadDestroy(), S_OK);

    const std::vector<std::string> files = LogFilesBesideExe();
    ASSERT_EQ(files.size(), 1u);
    const std::vector<std::string> lines = Lines(ReadAll(files[0]));
    ASSERT_EQ(lines.size(), 9u + kCycles);
    EXPECT_EQ(lines[2], "Clock    : CPU Clock");
    // Real time differs from run to run, so the three time figures are matched by shape only; the
    // unlinked remainder must still match exactly.
    const std::regex cycleLine(R"([ \d]{3,}\([ \d]{2,}\.\d : [ \d]{2,}\.\d\):w=     0, r=     0, )"
                               R"(delay=    0\(  0ms\), percent=100, dst_size=1920, )"
                               R"(src_size=   0, muon=0)");
    for (size_t i = 9; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], cycleLine)) << lines[i];
    }
}

TEST_F(LogTest, NoLogWhenTheSwitchIsOff) {
    host.debugLog = 0;
    ASSERT_EQ(cycle.OnThreadCreate(host), S_OK);
    EXPECT_FALSE(cycle.Log().IsOpen());
    ASSERT_EQ(sample.Fill(cycle, host), S_OK);
    ASSERT_EQ(cycle.OnThreadDestroy(), S_OK);
    // The buffer was still filled with S_OK above, so logging is no condition for running.
    EXPECT_TRUE(LogFilesBesideExe().empty());
}

} // namespace
} // namespace ob
