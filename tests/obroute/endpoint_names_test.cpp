/*
 * Checks how a typed name selects an audio endpoint from a list, which capture endpoints are
 * offered for a given output, and how the state of a line is put into words. The name tests work
 * on one fixed list and compare positions in it. The line test builds up a single set of facts
 * step by step, so each expected text depends on the assignments above it.
 */
#include "tools/obroute/endpoint_names.h"
#include "tools/obroute/line_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ob::route {
namespace {

// The expected indexes below are positions in this list, so its order matters. "Microphone" is
// also the start of the first entry, which sets a whole-name match against a partial one.
const std::vector<std::string> kCaptures = {"Microphone (USB Audio)", "Line In (Realtek)",
                                            "Monitor of Null Output", "Microphone"};

TEST(EndpointNames, ChoosesByWholeNameThenByAUniquePart) {
    const struct {
        const char* typed;
        NameMatch match;
        size_t index;
    } cases[] = {
        {"microphone", NameMatch::Found, 3}, // the whole name wins over the parts it is in
        {"line in", NameMatch::Found, 1},     {"USB", NameMatch::Found, 0},
        {"null output", NameMatch::Found, 2}, {"(", NameMatch::Ambiguous, 0},
        {"Speakers", NameMatch::NotFound, 0}, {"", NameMatch::NotFound, 0},
    };
    // The index is compared only when a match was found; in the other rows it is a filler.
    for (const auto& c : cases) {
        const EndpointChoice choice = ChooseEndpoint(c.typed, kCaptures);
        EXPECT_EQ(choice.match, c.match) << c.typed;
        if (c.match == NameMatch::Found) {
            EXPECT_EQ(choice.index, c.index) << c.typed;
        }
    }
    // An ambiguous choice reports its candidates: "(" occurs in entries 0 and 1 and in no other.
    EXPECT_EQ(ChooseEndpoint("(", kCaptures).partials, (std::vector<size_t>{0, 1}));
}

TEST(EndpointNames, FindsTheCaptureEndpointsThatCarryAnOutput) {
    EXPECT_EQ(MonitorsOf("Null Output", kCaptures), std::vector<size_t>{2});
    // No monitor of that output: the ones that carry some mix are offered.
    EXPECT_EQ(MonitorsOf("Speakers", {"Microphone", "Stereo Mix (Realtek)", "Monitor of HDMI"}),
              (std::vector<size_t>{1, 2}));
    EXPECT_TRUE(MonitorsOf("Speakers", {"Microphone"}).empty());
    EXPECT_EQ(NameList({"a", "b"}), "  \"a\"\n  \"b\"\n");
    EXPECT_EQ(NameList({}), "  (none)\n");
}

TEST(LineState, SaysWhoHoldsALine) {
    LineFacts f;
    EXPECT_EQ(LineStateText(f), "free");
    f.headerExists = true;
    EXPECT_NE(LineStateText(f).find("a host that has ended"), std::string::npos);
    f.hostRunning = true;
    f.fields.formatVersion = 230;
    f.fields.ready = 1;
    f.fields.format.nSamplesPerSec = 44100;
    f.fields.format.nChannels = 2;
    f.fields.format.wBitsPerSample = 16;
    EXPECT_EQ(LineStateText(f), "published by a running host: ready, 44100 Hz, 2 ch, 16 bit");
    // Two facts change at once: the ready flag alters the wording, and a version other than 230
    // adds the closing note, which was absent above.
    f.fields.ready = 0;
    f.fields.formatVersion = 231;
    EXPECT_EQ(LineStateText(f), "published by a running host: not ready, 44100 Hz, 2 ch, 16 bit, "
                                "header version 231 (the module reads only 230)");
}

} // namespace
} // namespace ob::route
