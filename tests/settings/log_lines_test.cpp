/*
 * Fixes the exact characters of the lines and names that a log is made of: the start time, the
 * file path, the header, and one line per cycle or wait. Each formatter fills a buffer of the
 * caller and returns the number of characters stored without the terminator. The start time text
 * feeds both the path and the header. The time and path formatters give an empty text when the
 * result does not fit their limit, while a cycle line is cut short. Clock values count 10000 to
 * the millisecond.
 */
#include "settings/log_lines.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using ob::CycleLineValues;

std::string CycleLine(const CycleLineValues& v) {
    char line[ob::kLogLineChars];
    const size_t n = ob::FormatCycleLine(v, line);
    // Checked on each use: the returned count must match the terminated text, even for lines wider
    // than usual.
    EXPECT_EQ(n, std::strlen(line));
    return line;
}

TEST(DateTimeText, IsZeroPaddedInParentheses) {
    char out[32];
    EXPECT_EQ(ob::FormatDateTimeText({2024, 1, 31, 23, 59, 59}, out), 17u);
    EXPECT_STREQ(out, "(20240131-235959)");
    ob::FormatDateTimeText({987, 2, 3, 4, 5, 6}, out);
    EXPECT_STREQ(out, "(09870203-040506)");
    // The text has 17 characters, so this is one too small for the terminator. The result is
    // empty, because a shortened time would still look like a valid one.
    char small[17];
    EXPECT_EQ(ob::FormatDateTimeText({2024, 1, 31, 23, 59, 59}, small), 0u);
    EXPECT_STREQ(small, "");
}

TEST(LogPath, JoinsFolderPrefixAndTime) {
    char out[ob::kLogLineChars];
    // 7 characters of folder and 32 of separator, name, time and extension. The folder is passed
    // without a trailing backslash, which is why a bare drive such as C: also gives a rooted path.
    EXPECT_EQ(ob::FormatLogPath("C:\\Apps", "(20240131-235959)", out), 39u);
    EXPECT_STREQ(out, "C:\\Apps\\ObAudioCap(20240131-235959).txt");
    EXPECT_GT(ob::FormatLogPath("C:", "(20240131-235959)", out), 0u);
    EXPECT_STREQ(out, "C:\\ObAudioCap(20240131-235959).txt");
}

TEST(LogPath, RefusesMoreThan259Characters) {
    // "\ObAudioCap(20240131-235959).txt" is 32 characters.
    char out[ob::kLogLineChars + 40];
    // 3 + 224 = 227 characters of folder, and 227 + 32 = 259. With the terminator that is 260, the
    // value of MAX_PATH, so one more letter is refused.
    const std::string fits = "C:\\" + std::string(259 - 32 - 3, 'a');
    EXPECT_EQ(ob::FormatLogPath(fits, "(20240131-235959)", out), 259u);
    const std::string tooLong = fits + "a";
    EXPECT_EQ(ob::FormatLogPath(tooLong, "(20240131-235959)", out), 0u);
    EXPECT_STREQ(out, "");
}

std::string HeaderText(const ob::LogHeader& header) {
    std::string text;
    for (size_t i = 0; i < ob::kHeaderLineCount; ++i) {
        char line[ob::kLogLineChars];
        const size_t n = ob::FormatHeaderLine(i, header, line);
        EXPECT_GT(n, 0u) << i;
        text.append(line, n);
    }
    return text;
}

TEST(HeaderLines, MatchByteForByte) {
    const ob::FormatEntry format{48000, 2, 16, 100000, 1920, 100};
    EXPECT_EQ(HeaderText({"(20240131-235959)", 0, format}),
              "APP Name : Obrisk Audio Capture Ver4.11\r\n"
              "Date     : (20240131-235959)\r\n"
              "Clock    : Stream Time\r\n"
              "Sample         : 48000\r\n"
              "Ch             : 2\r\n"
              "Bit            : 16\r\n"
              "AvgTimePerFrame: 100000\r\n"
              "allocator_size : 1920\r\n"
              "delay_ms       : 100\r\n");
    // The negative frame time lies outside the 32-bit range, so it would come out changed if it
    // were narrowed on the way to the text.
    const ob::FormatEntry wide{192000, 8, 32, -123456789012, 7680, 5};
    const std::string text = HeaderText({"(20240101-000000)", 1, wide});
    EXPECT_NE(text.find("Clock    : CPU Clock\r\n"), std::string::npos);
    EXPECT_NE(text.find("AvgTimePerFrame: -123456789012\r\n"), std::string::npos);
    EXPECT_NE(text.find("Ch             : 8\r\n"), std::string::npos);
}

TEST(HeaderLines, ColonsAtColumnsTenAndSixteen) {
    const ob::LogHeader header{"(20240131-235959)", 0, {48000, 2, 16, 100000, 1920, 100}};
    for (size_t i = 0; i < ob::kHeaderLineCount; ++i) {
        char line[ob::kLogLineChars];
        ob::FormatHeaderLine(i, header, line);
        // Counted from 1, so the same number is also the index of the character after the colon,
        // used for the check of the space.
        const size_t column = std::strchr(line, ':') - line + 1;
        EXPECT_EQ(column, i < 3 ? 10u : 16u) << line;
        EXPECT_EQ(line[column], ' ') << line;
    }
    char line[ob::kLogLineChars] = "x";
    // The count is one past the last valid index and yields no line.
    EXPECT_EQ(ob::FormatHeaderLine(ob::kHeaderLineCount, header, line), 0u);
}

TEST(CycleLine, FirstLineShowsTheTimeSinceZero) {
    // First cycle of a run at 10 ms, exactly on time, unlinked.
    const CycleLineValues v{100000.0, 0.0, 0.0, 0, 0, 0, 0, 100, 1920, 0, 0};
    EXPECT_EQ(CycleLine(v), " 10(10.0 :  0.0):w=     0, r=     0, delay=    0(  0ms), "
                            "percent=100, dst_size=1920, src_size=   0, muon=0\r\n");
}

TEST(CycleLine, LinkedCycleWithLateness) {
    // 12345678 / 10000 = 1234.57 is rounded to 1235. The figure in parentheses is the distance to
    // the previous time, (12345678 - 12245678) / 10000 = 10.0, and the lateness is 6000 / 10000 =
    // 0.6.
    const CycleLineValues v{12345678.0, 12245678.0, 6000.0, 123456, 117696, 5760,
                            30,         101,        1920,   1936,   0};
    EXPECT_EQ(CycleLine(v), "1235(10.0 :  0.6):w=123456, r=117696, delay= 5760( 30ms), "
                            "percent=101, dst_size=1920, src_size=1936, muon=0\r\n");
}

TEST(CycleLine, WidensForLargeAndNegativeValues) {
    // Stream time before the start (negative), and values wider than their fields.
    const CycleLineValues v{-2000000.0, 0.0, 0.0, -1, 1234567, 99999, 1000, 102, 76800, 78336, 1};
    EXPECT_EQ(CycleLine(v), "-200(-200.0 :  0.0):w=    -1, r=1234567, delay=99999(1000ms), "
                            "percent=102, dst_size=76800, src_size=78336, muon=1\r\n");
}

TEST(CycleLine, IsCutToTheLineBuffer) {
    const CycleLineValues v{1e300, 0.0, 0.0, 0, 0, 0, 0, 100, 1920, 0, 0};
    char line[ob::kLogLineChars];
    // The count is what was stored, not the length the whole text would have had, so callers can
    // use it directly as the size to write.
    EXPECT_EQ(ob::FormatCycleLine(v, line), ob::kLogLineChars - 1);
    EXPECT_EQ(std::strlen(line), ob::kLogLineChars - 1);
}

size_t CommaFormatter(char* out, size_t outSize, const char* format, va_list args) {
    const size_t n = ob::FormatWithRuntime(out, outSize, format, args);
    // Changes only the part before the first colon. The expected text has a comma there and a
    // point after it, which shows that the output of this function is used as it stands.
    for (size_t i = 0; i < n && out[i] != ':'; ++i) {
        if (out[i] == '.') {
            out[i] = ',';
        }
    }
    return n;
}

TEST(CycleLine, FormatsThroughTheGivenFormatter) {
    const CycleLineValues v{100000.0, 0.0, 5000.0, 0, 0, 0, 0, 100, 1920, 0, 0};
    char line[ob::kLogLineChars];
    ob::FormatCycleLine(v, line, &CommaFormatter);
    EXPECT_EQ(std::string(line).substr(0, 16), " 10(10,0 :  0.5)");
}

TEST(WaitLine, TruncatesTheClockTowardZero) {
    const std::pair<double, const char*> cases[] = {
        {123456789.0, "12345 ,state=1\r\n"},
        {9999.0, "0 ,state=1\r\n"},
        {-15000.0, "-1 ,state=1\r\n"},
        {-2000000.0, "-200 ,state=1\r\n"},
    };
    for (const auto& [clock, text] : cases) {
        char line[ob::kLogLineChars];
        EXPECT_EQ(ob::FormatWaitLine(clock, 1, line), std::strlen(text));
        EXPECT_STREQ(line, text);
    }
    char line[ob::kLogLineChars];
    ob::FormatWaitLine(0.0, 0, line);
    EXPECT_STREQ(line, "0 ,state=0\r\n");
}

TEST(WaitLine, ClockOutsideTheIntegerRangeSaturates) {
    // Converting a double outside the range of the integer type is undefined in C++, so such
    // values are held at the nearest limit and NaN becomes 0.
    EXPECT_EQ(ob::ClockMilliseconds(1e20), INT32_MAX);
    EXPECT_EQ(ob::ClockMilliseconds(-1e20), INT32_MIN);
    EXPECT_EQ(ob::ClockMilliseconds(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(ob::ClockMilliseconds(std::numeric_limits<double>::infinity()), INT32_MAX);
    // Divided by 10000 this is 2147483647, exactly the upper limit.
    EXPECT_EQ(ob::ClockMilliseconds(21474836470000.0), INT32_MAX);
}

} // namespace
