/*
 * Runs command lines through the latency tool's option parser and checks what comes out. Accepted
 * lines are judged by the fields they set and by the buffer length in frames derived from them,
 * refused ones by the exact error text. The accepted lines share one options object over three
 * parses, while each refused line starts with a fresh one.
 */
#include "tools/oblatency/latency_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ob::latency::LatencyOptions;

// Puts a program name in front, since the parser takes arguments in the form main receives them.
// The pointers are collected only after that insertion, because inserting can move the strings. No
// null pointer closes the array, so the count is the only end mark.
bool Parse(std::vector<std::string> args, LatencyOptions& o, std::string& error) {
    args.insert(args.begin(), "oblatency");
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    return ob::latency::ParseLatencyOptions(static_cast<int>(argv.size()), argv.data(), o, error);
}

TEST(LatencyOptions, DefaultsAndEveryOption) {
    LatencyOptions o;
    std::string error;
    ASSERT_TRUE(Parse({}, o, error)) << error;
    EXPECT_EQ(o.line, 1);
    EXPECT_EQ(o.bufferMs, 10);
    // 480 frames in 10 ms means a default rate of 48000 Hz.
    EXPECT_EQ(ob::latency::BufferFrames(o), 480u);
    // The drift value starts with a dash, so it also shows that a value is not mistaken for an
    // option.
    ASSERT_TRUE(
        Parse({"--line", "3", "--buffer-ms", "2", "--seconds", "60", "--drift-ppm", "-5000",
               "--rate", "44100", "--interval-ms", "100", "--host-block-ms", "10", "--clicks"},
              o, error))
        << error;
    EXPECT_EQ(o.line, 3);
    EXPECT_EQ(o.bufferMs, 2);
    EXPECT_DOUBLE_EQ(o.seconds, 60);
    EXPECT_DOUBLE_EQ(o.driftPpm, -5000);
    EXPECT_EQ(o.rate, 44100);
    EXPECT_DOUBLE_EQ(o.intervalMs, 100);
    EXPECT_DOUBLE_EQ(o.hostBlockMs, 10);
    EXPECT_TRUE(o.listClicks);
    EXPECT_EQ(ob::latency::BufferFrames(o), 88u); // 88.2 frames, truncated as the line does
    ASSERT_TRUE(Parse({"--help"}, o, error));
    EXPECT_TRUE(o.help);
}

TEST(LatencyOptions, RefusesBadValues) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--buffer-ms", "0"}, "--buffer-ms: whole milliseconds from 1 to 1000, got \"0\""},
        {{"--buffer-ms", "2.5"}, "--buffer-ms: whole milliseconds from 1 to 1000, got \"2.5\""},
        {{"--line", "5"}, "--line: a line number from 1 to 4, got \"5\""},
        {{"--seconds", "abc"}, "--seconds: seconds from 1 to 86400, got \"abc\""},
        {{"--drift-ppm", "200000"}, "--drift-ppm: ppm from -100000 to 100000, got \"200000\""},
        {{"--rate", "100"}, "--rate: a rate from 8000 to 192000 Hz, got \"100\""},
        {{"--interval-ms", "5"}, "--interval-ms: milliseconds from 20 to 10000, got \"5\""},
        {{"--host-block-ms", "0"}, "--host-block-ms: milliseconds from 1 to 100, got \"0\""},
        {{"--seconds"}, "--seconds: missing value"},
        {{"--out", "x"}, "--out: unknown option"},
    };
    for (const auto& c : cases) {
        LatencyOptions o;
        std::string error;
        EXPECT_FALSE(Parse(c.args, o, error)) << c.message;
        // The whole message is compared, so a change to a range or its wording in the parser must
        // be repeated in the table.
        EXPECT_EQ(error, c.message);
    }
}

} // namespace
