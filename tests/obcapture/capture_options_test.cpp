/*
 * Checks how a list of command-line words becomes a ParsedOptions: a filled options record with an
 * empty error, or an error text. Each test hands its words to the local Parse helper, with no
 * program name in front, and reads the returned value, so the tests share no state. Accepted lines
 * are checked field by field, refused ones through a table that pairs a command line with a
 * fragment of its message. The usage text is searched for the option names and exit codes it has
 * to mention.
 */
#include "tools/obcapture/capture_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ob::capture {
namespace {

// Taking a vector lets a call write a braced list. The views point at string literals, so they
// stay valid after the vector is gone.
ParsedOptions Parse(std::vector<std::string_view> args) {
    return ParseOptions(args);
}

TEST(CaptureOptions, RecordByLineWithEveryOption) {
    const auto p = Parse({"--line", "2", "--rate", "44100", "--seconds", "2.5", "--out", "a.wav"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.mode, Mode::Record);
    EXPECT_EQ(p.options.line, 2);
    EXPECT_EQ(p.options.rate, 44100u);
    EXPECT_DOUBLE_EQ(p.options.seconds, 2.5);
    EXPECT_EQ(p.options.out, "a.wav");
    EXPECT_FALSE(p.options.sta);
    EXPECT_TRUE(p.options.timeline.empty());
    // The first command line left --sta and --timeline out to show their defaults; these two set
    // one each, next to the --line that gives them something to record.
    EXPECT_TRUE(Parse({"--line", "1", "--sta"}).options.sta);
    EXPECT_EQ(Parse({"--line", "1", "--timeline", "a.txt"}).options.timeline, "a.txt");
}

TEST(CaptureOptions, RecordByDeviceKeepsDefaults) {
    const auto p = Parse({"--device", "Obrisk Audio Capture x64 (Line:3)"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.mode, Mode::Record);
    EXPECT_EQ(p.options.line, 0);
    EXPECT_EQ(p.options.device, "Obrisk Audio Capture x64 (Line:3)");
    // 0 means that no rate was given. It cannot be confused with a typed value, because "--rate 0"
    // is refused.
    EXPECT_EQ(p.options.rate, 0u);
    EXPECT_DOUBLE_EQ(p.options.seconds, 10.0);
    EXPECT_EQ(p.options.out, "capture.wav");
}

TEST(CaptureOptions, ModesWithoutRecording) {
    EXPECT_EQ(Parse({}).options.mode, Mode::Help);
    EXPECT_EQ(Parse({"--help"}).options.mode, Mode::Help);
    EXPECT_EQ(Parse({"--line", "1", "--help"}).options.mode, Mode::Help);
    EXPECT_EQ(Parse({"--list"}).options.mode, Mode::List);
    const auto f = Parse({"--formats", "--line", "4"});
    EXPECT_EQ(f.options.mode, Mode::Formats);
    EXPECT_EQ(f.options.line, 4);
    EXPECT_EQ(Parse({"--formats"}).options.line, 0);
}

TEST(CaptureOptions, RefusesBadCommandLines) {
    struct Case {
        std::vector<std::string_view> args;
        const char* errorPart;
    };
    // "2x", "44.1k" and "5s" begin with a usable number, so the whole word has to parse.
    // 99999999999 is above 4294967295 and must be refused, not wrapped into 32 bits. NaN compares
    // false with both bounds, so it passes a check that only rejects values below or above them.
    const Case cases[] = {
        {{"--line"}, "--line needs a value"},
        {{"--line", "0"}, "from 1 to 4"},
        {{"--line", "5"}, "from 1 to 4"},
        {{"--line", "2x"}, "from 1 to 4"},
        {{"--line", "-1"}, "from 1 to 4"},
        {{"--line", "1", "--rate", "0"}, "--rate takes"},
        {{"--line", "1", "--rate", "44.1k"}, "--rate takes"},
        {{"--line", "1", "--rate", "99999999999"}, "--rate takes"},
        {{"--line", "1", "--rate", "768001"}, "--rate takes"},
        {{"--line", "1", "--seconds", "0"}, "--seconds takes"},
        {{"--line", "1", "--seconds", "-3"}, "--seconds takes"},
        {{"--line", "1", "--seconds", "nan"}, "--seconds takes"},
        {{"--line", "1", "--seconds", "3601"}, "--seconds takes"},
        {{"--line", "1", "--seconds", "5s"}, "--seconds takes"},
        {{"--line", "1", "--out", ""}, "--out needs"},
        {{"--line", "1", "--timeline", ""}, "--timeline needs"},
        {{"--timeline", "t.txt"}, "choose what to record"},
        {{"--device", ""}, "--device needs"},
        {{"--line", "1", "--device", "x"}, "not both"},
        {{"--list", "--formats"}, "not both"},
        {{"--seconds", "3"}, "choose what to record"},
        {{"--record"}, "unknown option \"--record\""},
    };
    for (const Case& c : cases) {
        const auto p = Parse(c.args);
        EXPECT_NE(p.error.find(c.errorPart), std::string::npos)
            << "args[0]=" << c.args[0] << " error=" << p.error;
    }
}

TEST(CaptureOptions, UsageNamesEveryOptionAndExitCode) {
    const std::string u = UsageText();
    for (const char* word :
         {"--list", "--formats", "--line", "--device", "--rate", "--seconds", "--out", "--sta",
          "--timeline", "2 device not registered", "3 format", "4 graph failed"}) {
        EXPECT_NE(u.find(word), std::string::npos) << word;
    }
}

} // namespace
} // namespace ob::capture
