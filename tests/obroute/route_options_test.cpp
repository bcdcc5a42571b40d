/*
 * Checks how a command line becomes a list of routes, each tying a line number to a capture,
 * loopback or file source. Options that follow a --line belong to that route, while a --rate ahead
 * of the first one sets the default for routes that give none. Accepted lines are checked field by
 * field, refused ones by a part of the error text, and an empty error means success.
 */
#include "tools/obroute/route_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ob::route {
namespace {

// Passes views, not copies. The callers use string literals, which outlive the parse and the
// result.
ParsedRouteOptions Parse(std::vector<std::string_view> args) {
    return ParseRouteOptions(args);
}

// The leading 44100 reaches routes 0 and 2. The 96000 given inside route 1 replaces it there only,
// as route 2 comes later and still gets 44100. --seconds and --stats apply to the whole run even
// though they stand after a route.
TEST(RouteOptions, RoutesTakeTheirOwnOptionsAndTheDefaultRate) {
    const auto p =
        Parse({"--rate", "44100",      "--line",   "1",         "--capture", "default", "--line",
               "3",      "--file",     "a.wav",    "--loop",    "--rate",    "96000",   "--line",
               "2",      "--loopback", "Speakers", "--seconds", "2.5",       "--stats"});
    ASSERT_EQ(p.error, "");
    const RouteOptions& o = p.options;
    ASSERT_EQ(o.routes.size(), 3u);
    EXPECT_EQ(o.routes[0].line, 1);
    EXPECT_EQ(o.routes[0].kind, SourceKind::Capture);
    EXPECT_EQ(o.routes[0].source, "default");
    EXPECT_EQ(o.routes[0].rate, 44100u);
    EXPECT_EQ(o.routes[1].kind, SourceKind::File);
    EXPECT_TRUE(o.routes[1].loop);
    EXPECT_EQ(o.routes[1].rate, 96000u);
    EXPECT_EQ(o.routes[2].kind, SourceKind::Loopback);
    EXPECT_EQ(o.routes[2].rate, 44100u);
    EXPECT_FALSE(o.routes[2].loop);
    EXPECT_DOUBLE_EQ(o.seconds, 2.5);
    EXPECT_TRUE(o.stats);
    EXPECT_EQ(RouteLabel(o.routes[2]), "line 2 (loopback \"Speakers\")");
}

TEST(RouteOptions, ListAndHelpNeedNoRoute) {
    EXPECT_EQ(Parse({"--list"}).error, "");
    EXPECT_TRUE(Parse({"--list"}).options.list);
    EXPECT_TRUE(Parse({"--help"}).options.help);
    EXPECT_EQ(Parse({"--line", "9", "--help"}).error,
              "--line: a line number from 1 to 4, got \"9\"");
    EXPECT_EQ(Parse({"--line", "1", "--help"}).error, ""); // help before the route checks
}

// The rows cover three kinds of refusal: a route option with no --line before it, a value that is
// missing, empty or out of range, and routes that make no sense once read, such as two sources for
// one line, the same line twice, or --loop without a file. "1x" and "nan" show that a number must
// be read to its end and be finite.
TEST(RouteOptions, RefusesWhatCannotRunWithTheReason) {
    struct Case {
        std::vector<std::string_view> args;
        const char* error;
    };
    const Case cases[] = {
        {{}, "nothing to route"},
        {{"--capture", "mic"}, "--capture belongs to a route: give --line N first"},
        {{"--loop"}, "--loop belongs to a route"},
        {{"--line", "0", "--capture", "mic"}, "--line: a line number from 1 to 4, got \"0\""},
        {{"--line", "1x"}, "from 1 to 4, got \"1x\""},
        {{"--line"}, "--line: missing value"},
        {{"--line", "1"}, "line 1: give its source with --capture NAME"},
        {{"--line", "1", "--capture", ""}, "--capture needs an endpoint name or default"},
        {{"--line", "1", "--file", ""}, "--file needs a file name"},
        {{"--line", "1", "--capture", "a", "--file", "b.wav"},
         "line 1 (capture \"a\"): give one source per line"},
        {{"--line", "2", "--file", "a.wav", "--line", "2", "--file", "b.wav"},
         "line 2 is given twice"},
        {{"--line", "1", "--capture", "mic", "--loop"},
         "line 1 (capture \"mic\"): --loop applies to --file only"},
        {{"--line", "1", "--capture", "mic", "--rate", "100"},
         "--rate: a sample rate in Hz from 8000 to 384000, got \"100\""},
        {{"--line", "1", "--capture", "mic", "--seconds", "0"}, "--seconds: a duration"},
        {{"--line", "1", "--capture", "mic", "--seconds", "nan"}, "--seconds: a duration"},
        {{"--line", "1", "--capture", "mic", "--verbose"}, "--verbose: unknown option"},
        {{"--line", "1", "--capture", "mic", "--events", ""}, "--events needs a file name"},
    };
    for (const Case& c : cases) {
        const std::string error = Parse(c.args).error;
        // A substring is enough, so the table can leave out the rest of a long message. An
        // accepted command line fails here too, because its empty error contains none of the
        // texts.
        EXPECT_NE(error.find(c.error), std::string::npos) << "got: " << error;
    }
}

} // namespace
} // namespace ob::route
