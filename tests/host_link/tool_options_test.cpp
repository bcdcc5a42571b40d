/*
 * Checks how the command lines of the host and monitor tools, and the commands sent to a running
 * host, turn into options, commands or error texts. Args makes an argc and argv pair from a list
 * of strings, and the parsers fill an options struct or return false with a message. Tables pair
 * each bad input with a fragment its message must contain, so wording may change as long as the
 * fragment stays.
 */
#include "tools/obhost/host_commands.h"
#include "tools/obhost/host_options.h"
#include "tools/obmonitor/monitor_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Holds the strings and the pointers to them in the form main receives, with a program name in
// slot 0. The pointers refer to this object's own strings, so a copy would still point into the
// original. Unlike in main, no null pointer follows the last argument, so a parser must stay below
// argc.
struct Args {
    explicit Args(std::vector<std::string> a) : text(std::move(a)) {
        // Has to come before the pointers are taken, because inserting moves the strings.
        text.insert(text.begin(), "prog");
        for (const auto& s : text) {
            argv.push_back(s.c_str());
        }
    }
    int argc() const { return static_cast<int>(argv.size()); }
    std::vector<std::string> text;
    std::vector<const char*> argv;
};

// The argument strings are gone when this returns, so the options must own any text they keep,
// such as eventsPath.
bool ParseHost(std::vector<std::string> a, ob::tools::HostOptions& o, std::string& error) {
    Args args(std::move(a));
    return ob::tools::ParseHostOptions(args.argc(), args.argv.data(), o, error);
}

// --ring-bytes is absent because it excludes --ring-ms; the next test covers it. --control takes
// no value, so --events right after it is read as an option, while -250.5 is read as a value
// despite its dash.
TEST(HostOptions, ReadsEveryOption) {
    ob::tools::HostOptions o;
    std::string error;
    ASSERT_TRUE(ParseHost({"--line",
                           "4",
                           "--rate",
                           "44100",
                           "--channels",
                           "1",
                           "--bits",
                           "24",
                           "--ring-ms",
                           "500",
                           "--signal",
                           "ramp",
                           "--drift-ppm",
                           "-250.5",
                           "--freeze-after",
                           "3",
                           "--unready-after",
                           "2.5",
                           "--version",
                           "229",
                           "--seconds",
                           "10",
                           "--control",
                           "--events",
                           "ev.txt",
                           "--buffer-ms",
                           "5"},
                          o, error))
        << error;
    EXPECT_EQ(o.line, 4);
    EXPECT_EQ(o.sampleRate, 44100u);
    EXPECT_EQ(o.channels, 1);
    EXPECT_EQ(o.bitsPerSample, 24);
    EXPECT_EQ(o.signal, ob::tools::SignalKind::Ramp);
    EXPECT_DOUBLE_EQ(o.driftPpm, -250.5);
    EXPECT_DOUBLE_EQ(o.freezeAfterS, 3);
    EXPECT_DOUBLE_EQ(o.unreadyAfterS, 2.5);
    EXPECT_EQ(o.formatVersion, 229);
    EXPECT_DOUBLE_EQ(o.seconds, 10);
    EXPECT_TRUE(o.control);
    EXPECT_EQ(o.eventsPath, "ev.txt");
    EXPECT_EQ(o.bufferMs, 5u);
    // 44100 Hz for 500 ms is 22050 frames, which makes 66150 bytes.
    EXPECT_EQ(ob::tools::HostRingBytes(o), 22050u * 3); // 500 ms of 3-byte frames
}

TEST(HostOptions, DefaultsAndRingBytes) {
    ob::tools::HostOptions o;
    std::string error;
    ASSERT_TRUE(ParseHost({"--line", "1"}, o, error)) << error;
    EXPECT_EQ(o.sampleRate, 48000u);
    EXPECT_EQ(o.signal, ob::tools::SignalKind::Sine);
    EXPECT_EQ(o.formatVersion, 230);
    EXPECT_EQ(o.bufferMs, 10u);
    // A negative value marks that no duration was given.
    EXPECT_LT(o.seconds, 0);
    EXPECT_FALSE(o.control);
    EXPECT_TRUE(o.eventsPath.empty());
    EXPECT_EQ(ob::tools::HostRingBytes(o), 192000u);
    // An explicit size replaces the default of 192000 bytes; 4000 bytes are 1000 whole frames of 4
    // bytes.
    ASSERT_TRUE(ParseHost({"--line", "1", "--ring-bytes", "4000"}, o, error)) << error;
    EXPECT_EQ(ob::tools::HostRingBytes(o), 4000u);
}

TEST(HostOptions, RefusesBadCommandLinesWithTheOptionNamed) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    // Lines run from 1 to 4 here, while the library counts from 0. A minus sign must be refused
    // before an unsigned conversion can wrap it, and nan needs its own check because it compares
    // false with any limit. 4001 bytes leave 1 over after 4-byte frames. An empty path and a
    // missing one are separate errors.
    const Case cases[] = {
        {{}, "--line"},
        {{"--line", "0"}, "--line"},
        {{"--line", "5"}, "--line"},
        {{"--line", "1x"}, "--line"},
        {{"--line"}, "missing value"},
        {{"--line", "1", "--rate", "-48000"}, "--rate"},
        {{"--line", "1", "--rate", "99999999999999999999999"}, "--rate"},
        {{"--line", "1", "--bits", "12"}, "--bits"},
        {{"--line", "1", "--channels", "0"}, "--channels"},
        {{"--line", "1", "--signal", "square"}, "--signal"},
        {{"--line", "1", "--seconds", "nan"}, "--seconds"},
        {{"--line", "1", "--freeze-after", "-1"}, "--freeze-after"},
        {{"--line", "1", "--drift-ppm", "1e9"}, "--drift-ppm"},
        {{"--line", "1", "--buffer-ms", "0"}, "--buffer-ms"},
        {{"--line", "1", "--ring-bytes", "4001"}, "--ring-bytes"},
        {{"--line", "1", "--ring-bytes", "4000", "--ring-ms", "10"}, "exclude"},
        {{"--line", "1", "--loud", "1"}, "--loud"},
        {{"--line", "1", "stray"}, "stray"},
        {{"--line", "1", "--events", ""}, "--events"},
        {{"--line", "1", "--events"}, "missing value"},
    };
    for (const Case& c : cases) {
        ob::tools::HostOptions o;
        std::string error;
        EXPECT_FALSE(ParseHost(c.args, o, error)) << c.mentions;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

TEST(HostCommands, ReadsEachCommandAndRefusesOthers) {
    using ob::tools::HostCommandKind;
    struct Case {
        const char* line;
        std::optional<HostCommandKind> kind;
        int32_t version;
        const char* error; // nullptr: none
    };
    // There are three outcomes: a command, an error, or neither for a blank line. The command word
    // must match whole and in lower case, and its number must fit 32 signed bits: -2147483648
    // does, 2147483648 is one too many. A bare version counts as an unknown command, not as a bad
    // number.
    const Case cases[] = {
        {"freeze\n", HostCommandKind::Freeze, 0, nullptr},
        {"  resume\r\n", HostCommandKind::Resume, 0, nullptr},
        {"unready", HostCommandKind::Unready, 0, nullptr},
        {"ready", HostCommandKind::Ready, 0, nullptr},
        {"report", HostCommandKind::Report, 0, nullptr},
        {"quit", HostCommandKind::Quit, 0, nullptr},
        {"version 231\n", HostCommandKind::Version, 231, nullptr},
        {"version\t-2147483648", HostCommandKind::Version, INT32_MIN, nullptr},
        {" \n", std::nullopt, 0, nullptr},
        {"version", std::nullopt, 0, "unknown command"},
        {"version 2147483648", std::nullopt, 0, "32-bit"},
        {"version 23x", std::nullopt, 0, "32-bit"},
        {"versions 230", std::nullopt, 0, "unknown command"},
        {"Freeze", std::nullopt, 0, "unknown command \"Freeze\""},
        {"freeze now", std::nullopt, 0, "unknown command"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto got = ob::tools::ParseHostCommand(c.line, error);
        // Stops the test on a mismatch, since the block below reads c.kind, which is empty for
        // refused lines.
        ASSERT_EQ(got.has_value(), c.kind.has_value()) << c.line;
        if (got) {
            EXPECT_EQ(got->kind, *c.kind) << c.line;
            EXPECT_EQ(got->version, c.version) << c.line;
        }
        if (c.error == nullptr) {
            EXPECT_TRUE(error.empty()) << c.line << ": " << error;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.line << ": " << error;
        }
    }
}

TEST(MonitorOptions, ReadsAndRefuses) {
    ob::tools::MonitorOptions o;
    std::string error;
    Args good({"--line", "2", "--seconds", "3", "--wav", "out.wav"});
    ASSERT_TRUE(ob::tools::ParseMonitorOptions(good.argc(), good.argv.data(), o, error)) << error;
    EXPECT_EQ(o.line, 2);
    EXPECT_DOUBLE_EQ(o.seconds, 3);
    EXPECT_EQ(o.wavPath, "out.wav");

    // --rate is an option of the host tool only, so the monitor refuses it.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--line", "9"},
        {"--line", "1", "--seconds"},
        {"--line", "1", "--rate", "1"},
        {"--line", "1", "--seconds", "-2"},
        {"--line", "1", "--wav", ""},
    };
    for (const auto& a : bad) {
        Args args(a);
        EXPECT_FALSE(ob::tools::ParseMonitorOptions(args.argc(), args.argv.data(), o, error));
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
